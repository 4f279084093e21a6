using System;
using System.IO;
using System.Linq;
using System.Text;
using Quelp;

namespace Quelp.Tests;

// RunAndRead: the lines the results file gained during the call, read from
// the size it had before it.
[Collection("seam")]
public sealed class ReadLinesTests : IDisposable
{
    private static readonly Encoding Utf8 = new UTF8Encoding(false);
    private readonly Seam seam = new();

    static ReadLinesTests() => Encoding.RegisterProvider(CodePagesEncodingProvider.Instance);

    public void Dispose() => seam.Dispose();

    private static byte[] Bytes(string text, bool shiftJis = false) =>
        (shiftJis ? Encoding.GetEncoding(932) : Utf8).GetBytes(text);

    // before the call | what the call appends | the lines read back
    public static TheoryData<string, string, string[]> Files => new()
    {
        { null, "a.jpg\tC:\\d\\a.jpg\nb.jpg\tC:\\d\\b.jpg\n", new[] { "a.jpg|C:\\d\\a.jpg", "b.jpg|C:\\d\\b.jpg" } },
        // Earlier calls' lines stay out.
        { "old.jpg\tC:\\o\\old.jpg\n", "写真.jpg\tC:\\写真\\写真.jpg\n", new[] { "写真.jpg|C:\\写真\\写真.jpg" } },
        // A file that ended inside a line: the DLL's first write begins with
        // an LF, which is no line of this call's.
        { "cut.jp", "\na.jpg\tC:\\d\\a.jpg\n", new[] { "a.jpg|C:\\d\\a.jpg" } },
        // ... nor is the rest of that line, had its writer ended it meanwhile.
        { "cut.jp", "g\tC:\\d\\cut.jpg\na.jpg\tC:\\d\\a.jpg\n", new[] { "a.jpg|C:\\d\\a.jpg" } },
        // A byte-order mark alone is the start of a line: no LF follows it.
        { "\uFEFF", "a.jpg\tC:\\d\\a.jpg\n", new[] { "a.jpg|C:\\d\\a.jpg" } },
        // Another appender's lines during the call come back too.
        { null, "a.jpg\tC:\\d\\a.jpg\nnot\tone of ours\n", new[] { "a.jpg|C:\\d\\a.jpg", "not|one of ours" } },
        // A last piece without its LF is not a line yet.
        { null, "a.jpg\tC:\\d\\a.jpg\nb.jp", new[] { "a.jpg|C:\\d\\a.jpg" } },
        { null, "", new string[0] },
    };

    [Theory]
    [MemberData(nameof(Files))]
    public void TheCallsOwnLines(string before, string appended, string[] expected)
    {
        if (before != null) File.WriteAllBytes(seam.TextFile, Bytes(before));
        seam.Answer(_ =>
        {
            Seam.Append(seam.TextFile, Bytes(appended));
            return expected.Length;
        });
        SearchResult result = QuelpSearch.RunAndRead(@"C:\d");
        Assert.Equal(expected.Length, result.HitCount);
        Assert.Equal(expected, result.Lines.Select(line => line.Name + "|" + line.Path));
    }

    [Fact]
    public void ShiftJisLinesAreDecoded()
    {
        var options = new SearchOptions { Encoding = ResultsEncoding.ShiftJis, File = ResultsFile.Csv };
        string file = Path.Combine(seam.Desktop, "results_search.csv");
        // ソ (0x83 0x5C) holds a backslash byte, 表 (0x95 0x5C) too.
        seam.Answer(_ =>
        {
            Seam.Append(file, Bytes("ソ表,a.txt,C:\\ソ表\\ソ表,a.txt\nｶﾅ.txt,C:\\ｶﾅ.txt\n", shiftJis: true));
            return 2;
        });
        SearchResult result = QuelpSearch.RunAndRead(@"C:\", options);
        Assert.Equal(new[] { new ResultLine("ソ表,a.txt", "C:\\ソ表\\ソ表,a.txt"), new ResultLine("ｶﾅ.txt", "C:\\ｶﾅ.txt") },
                     result.Lines);
    }

    [Fact]
    public void ACancelledCallKeepsItsLines()
    {
        using var source = new System.Threading.CancellationTokenSource();
        seam.Answer(call =>
        {
            Seam.Append(seam.TextFile, Bytes("a\tC:\\a\n"));
            source.Cancel();
            Assert.True(Seam.WaitForCancel(call.Cancel));
            return 1;
        });
        var error = Assert.Throws<QuelpCanceledException>(
            () => QuelpSearch.RunAndRead(@"C:\", null, source.Token));
        Assert.Equal(1, error.HitCount);
        Assert.Equal(new[] { new ResultLine("a", "C:\\a") }, error.Lines);
    }

    // What happens to the file during the call, whose lines then cannot be told.
    public static TheoryData<string, Action<string>, string> Faults => new()
    {
        { "cut below the size", file => File.WriteAllBytes(file, Bytes("x\n")), "was cut to 2 bytes" },
        {
            "cut and written past the size again",
            file => File.WriteAllBytes(file, Bytes("other.jpg\tC:\\elsewhere\\other.jpg\nb\tC:\\b\n")),
            "was cut and written again"
        },
        { "removed", File.Delete, "was removed" },
    };

    [Theory]
    [MemberData(nameof(Faults))]
    public void AFileChangedUnderTheCallIsReported(string what, Action<string> change, string words)
    {
        File.WriteAllBytes(seam.TextFile, Bytes("old.jpg\tC:\\o\\old.jpg\n"));
        seam.Answer(_ =>
        {
            change(seam.TextFile);
            return 4;
        });
        var error = Assert.Throws<QuelpResultsFileException>(() => QuelpSearch.RunAndRead(@"C:\"));
        Assert.True(error.Message.Contains(words), what + ": " + error.Message);
        Assert.Equal(4, error.HitCount);
        Assert.Equal(seam.TextFile, error.FilePath);
    }

    [Fact]
    public void NoFileAndNoHitsIsNoLines()
    {
        Assert.Empty(QuelpSearch.RunAndRead(@"C:\").Lines);
    }

    [Fact]
    public void AFileHeldWithoutReadSharingIsReported()
    {
        // .NET takes FileShare.None as an exclusive lock on Linux too: the
        // reader meets a sharing violation, as on Windows.
        FileStream holder = null;
        seam.Answer(_ =>
        {
            Seam.Append(seam.TextFile, Bytes("a\tC:\\a\n"));
            holder = new FileStream(seam.TextFile, FileMode.Open, FileAccess.ReadWrite, FileShare.None);
            return 1;
        });
        try
        {
            var error = Assert.Throws<QuelpResultsFileException>(() => QuelpSearch.RunAndRead(@"C:\"));
            Assert.IsAssignableFrom<IOException>(error.InnerException);
            Assert.Contains("cannot be read", error.Message);
            Assert.Equal(1, error.HitCount);
        }
        finally
        {
            holder?.Dispose();
        }
    }

    [Theory]
    [InlineData("a.jpg\tC:\\d\\a.jpg", '\t', "a.jpg", "C:\\d\\a.jpg")]
    // A comma in a .csv line's name: the path ends with the name.
    [InlineData("a,b.jpg,C:\\d\\a,b.jpg", ',', "a,b.jpg", "C:\\d\\a,b.jpg")]
    // C:\ itself, a hit with folders allowed: the name is empty.
    [InlineData("\tC:\\", '\t', "", "C:\\")]
    // Another writer's line: split at the first separator.
    [InlineData("x,y,z", ',', "x", "y,z")]
    [InlineData("plain", ',', "plain", "")]
    public void LinesSplitIntoNameAndPath(string line, char separator, string name, string path)
    {
        Assert.Equal(new ResultLine(name, path), QuelpSearch.Split(line, separator));
    }
}
