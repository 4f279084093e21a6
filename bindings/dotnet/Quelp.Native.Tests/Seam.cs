using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Threading;
using Quelp;

namespace Quelp.Tests;

// QuelpSearch's native call and Desktop are static: the tests that replace
// them run one at a time.
[CollectionDefinition("seam", DisableParallelization = true)]
public sealed class SeamCollection
{
}

/// <summary>One call as the stand-in received it.</summary>
public sealed record Call(string Root, string Ext, string Keyword, int MinSizeMib,
                          int Csv, int Sjis, bool IncludeDirs, IntPtr Cancel);

/// <summary>
/// Puts a stand-in in place of search_quelp and a scratch folder in place of
/// the Desktop for the life of a test.
/// </summary>
public sealed class Seam : IDisposable
{
    private readonly QuelpSearch.NativeSearch native = QuelpSearch.Native;
    private readonly Func<string> desktop = QuelpSearch.DesktopFolder;

    public Seam()
    {
        Desktop = Directory.CreateTempSubdirectory("quelp-desktop-").FullName;
        QuelpSearch.DesktopFolder = () => Desktop;
        Answer(_ => 0);
    }

    public string Desktop { get; }

    public Call Last { get; private set; }

    public int Calls { get; private set; }

    public string TextFile => Path.Combine(Desktop, "results_search.txt");

    /// <summary>The stand-in: records the call, then does what answer does.</summary>
    public void Answer(Func<Call, int> answer)
    {
        QuelpSearch.Native = (root, ext, keyword, min, csv, sjis, dirs, cancel) =>
        {
            Calls++;
            Last = new Call(root, ext, keyword, min, csv, sjis, dirs, cancel);
            return answer(Last);
        };
    }

    /// <summary>Appends bytes to the file as the DLL would.</summary>
    public static void Append(string file, byte[] bytes)
    {
        using var stream = new FileStream(file, FileMode.Append, FileAccess.Write,
                                          FileShare.ReadWrite | FileShare.Delete);
        stream.Write(bytes, 0, bytes.Length);
    }

    /// <summary>Waits, as the DLL's walk would read it, for the word to be 1.</summary>
    public static bool WaitForCancel(IntPtr word, int milliseconds = 10000)
    {
        var deadline = DateTime.UtcNow.AddMilliseconds(milliseconds);
        while (DateTime.UtcNow < deadline)
        {
            if (Marshal.ReadInt32(word) == 1) return true;
            Thread.Sleep(1);
        }
        return false;
    }

    public void Dispose()
    {
        QuelpSearch.Native = native;
        QuelpSearch.DesktopFolder = desktop;
        Directory.Delete(Desktop, true);
    }
}
