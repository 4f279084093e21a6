using System;
using System.Threading;
using System.Threading.Tasks;
using Quelp;

namespace Quelp.Tests;

[Collection("seam")]
public sealed class SearchTests : IDisposable
{
    private readonly Seam seam = new();

    public void Dispose() => seam.Dispose();

    public static TheoryData<SearchOptions, Call> Options => new()
    {
        { null, new Call(@"C:\data", null, null, -1, 0, 0, false, IntPtr.Zero) },
        {
            new SearchOptions
            {
                Extension = "jpg", Keyword = "2024", MinSizeMib = 5, IncludeFolders = true,
                File = ResultsFile.Csv, Encoding = ResultsEncoding.ShiftJis,
            },
            new Call(@"C:\data", "jpg", "2024", 5, 1, 1, true, IntPtr.Zero)
        },
        {
            new SearchOptions { Extension = "", Keyword = "", MinSizeMib = 0 },
            new Call(@"C:\data", "", "", 0, 0, 0, false, IntPtr.Zero)
        },
    };

    [Theory]
    [MemberData(nameof(Options))]
    public void OptionsArriveAsGiven(SearchOptions options, Call expected)
    {
        seam.Answer(_ => 42);
        Assert.Equal(42, QuelpSearch.Run(@"C:\data", options));
        Assert.NotEqual(IntPtr.Zero, seam.Last.Cancel);  // always a word of its own
        Assert.Equal(expected, seam.Last with { Cancel = IntPtr.Zero });
    }

    [Theory]
    [InlineData(-99, QuelpStatus.BadMethod, "the method name was refused")]
    [InlineData(-1, QuelpStatus.BadRoot, "the root is not an existing folder")]
    [InlineData(-19, QuelpStatus.NoProfile, "the user profile folder is unavailable")]
    [InlineData(-18, QuelpStatus.NoDesktop, "the Desktop folder is unavailable")]
    [InlineData(-20, QuelpStatus.OpenFailed, "the results file can be neither opened nor created")]
    [InlineData(-21, QuelpStatus.WriteFailed, "writing to the results file failed")]
    [InlineData(-22, QuelpStatus.FinishFailed, "the last write to the results file failed")]
    [InlineData(-30, QuelpStatus.OutOfMemory, "memory ran out")]
    [InlineData(-5, (QuelpStatus)(-5), "an unknown status")]
    public async Task EachStatusThrowsQuelpException(int code, QuelpStatus status, string words)
    {
        seam.Answer(_ => code);
        foreach (Func<Task> search in new Func<Task>[]
                 {
                     () => Task.FromResult(QuelpSearch.Run(@"C:\data")),
                     () => QuelpSearch.RunAsync(@"C:\data"),
                     () => QuelpSearch.RunAndReadAsync(@"C:\data"),
                 })
        {
            var error = await Assert.ThrowsAsync<QuelpException>(search);
            Assert.Equal(status, error.Status);
            Assert.Equal(code, (int)error.Status);
            Assert.Equal($"quelp status {code}: {words}", error.Message);
        }
    }

    [Fact]
    public void ANullRootIsRefusedBeforeTheCall()
    {
        var error = Assert.Throws<ArgumentNullException>(() => QuelpSearch.Run(null));
        Assert.Equal("root", error.ParamName);
        Assert.Equal(0, seam.Calls);
    }

    [Theory]
    [InlineData(null)]
    [InlineData("")]
    public void NoDesktopIsNoDesktopStatus(string desktop)
    {
        QuelpSearch.DesktopFolder = () => desktop;
        var error = Assert.Throws<QuelpException>(() => QuelpSearch.RunAndRead(@"C:\data"));
        Assert.Equal(QuelpStatus.NoDesktop, error.Status);
        Assert.Equal(0, seam.Calls);
    }

    [Fact]
    public async Task ATokenCancelledBeforeTheCallStopsItUnmade()
    {
        using var source = new CancellationTokenSource();
        source.Cancel();
        Assert.Throws<OperationCanceledException>(() => QuelpSearch.Run(@"C:\data", null, source.Token));
        // RunAsync: a cancelled task, whose await throws TaskCanceledException,
        // an OperationCanceledException too (not a QuelpCanceledException).
        var error = await Assert.ThrowsAnyAsync<OperationCanceledException>(
            () => QuelpSearch.RunAsync(@"C:\data", null, source.Token));
        Assert.IsNotType<QuelpCanceledException>(error);
        Assert.Equal(source.Token, error.CancellationToken);
        Assert.Equal(0, seam.Calls);
    }

    [Fact]
    public async Task ATokenCancelledDuringTheCallSetsTheWordAndKeepsTheCount()
    {
        bool saw = false;
        seam.Answer(call =>
        {
            saw = Seam.WaitForCancel(call.Cancel);
            return 7;
        });
        using var source = new CancellationTokenSource(TimeSpan.FromMilliseconds(100));
        var error = await Assert.ThrowsAsync<QuelpCanceledException>(
            () => QuelpSearch.RunAsync(@"C:\data", null, source.Token));
        Assert.True(saw, "the walk never saw the cancel word set");
        Assert.Equal(7, error.HitCount);
        Assert.Null(error.Lines);
        Assert.Equal(source.Token, error.CancellationToken);
    }

    [Fact]
    public async Task RunAsyncLeavesItsCallerFree()
    {
        using var release = new ManualResetEventSlim();
        int thread = -1;
        seam.Answer(_ =>
        {
            thread = Environment.CurrentManagedThreadId;
            release.Wait(TimeSpan.FromSeconds(10));
            return 3;
        });
        Task<int> search = QuelpSearch.RunAsync(@"C:\data");
        // The caller goes on while the native call is held.
        Assert.False(search.IsCompleted);
        release.Set();
        Assert.Equal(3, await search);
        Assert.NotEqual(Environment.CurrentManagedThreadId, thread);
    }

    [Fact]
    public void ResultsFilePathIsOnTheDesktop()
    {
        Assert.Equal(seam.TextFile, QuelpSearch.ResultsFilePath());
        Assert.Equal(System.IO.Path.Combine(seam.Desktop, "results_search.csv"),
                     QuelpSearch.ResultsFilePath(new SearchOptions { File = ResultsFile.Csv }));
    }
}
