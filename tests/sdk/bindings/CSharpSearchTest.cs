// QuelpSearch (bindings/QuelpNative.cs) on Mono against stub_quelp.c: the
// options as the DLL receives them, statuses as QuelpException, cancelling
// through a CancellationToken (by hand and by a timeout), the call's own
// lines read back, and two assemblies that each compiled the source, both
// referenced by this one, which compiled it too.
//
//   mono CSharpSearchTest.exe DESKTOP
//
// DESKTOP is the folder Mono gives as the Desktop (the test's $HOME/Desktop).
// Exit code 0 when every check passed.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using System.Threading.Tasks;
using Quelp;
using static Checks;

static class CSharpSearchTest
{
    static string desktop;

    static void SetLines(byte[] bytes)
    {
        Stub.SetLines(bytes == null ? null : desktop,
                      bytes == null ? null : bytes.Concat(new byte[] { 0 }).ToArray());
    }

    static void OptionsArriveAsGiven()
    {
        const string rest = "method=\"quelp-search-method\" root=\"C:\\data\" ";
        var cases = new[]
        {
            Tuple.Create((SearchOptions)null,
                         "ext=null keyword=null min=-1 csv=0 sjis=0 dirs=0 cancel=0"),
            Tuple.Create(new SearchOptions
                         {
                             Extension = "jpg", Keyword = "2024", MinSizeMib = 5,
                             IncludeFolders = true, File = ResultsFile.Csv,
                             Encoding = ResultsEncoding.ShiftJis,
                         },
                         "ext=\"jpg\" keyword=\"2024\" min=5 csv=1 sjis=1 dirs=1 cancel=0"),
            Tuple.Create(new SearchOptions { Extension = "", Keyword = "", MinSizeMib = 0 },
                         "ext=\"\" keyword=\"\" min=0 csv=0 sjis=0 dirs=0 cancel=0"),
        };
        foreach (var c in cases)
        {
            Check("hits", QuelpSearch.Run(@"C:\data", c.Item1), 42);
            Check("arguments", Stub.Report(), rest + c.Item2);
        }
        Check("RunAsync hits", QuelpSearch.RunAsync(@"C:\data").Result, 42);
    }

    static void StatusesThrowQuelpException()
    {
        foreach (int status in new[] { QuelpNative.StatusBadRoot, QuelpNative.StatusWriteFailed, -5 })
        {
            Stub.SetResult(status);
            try
            {
                QuelpSearch.Run(@"C:\missing");
                Check("exception for " + status, "none", "QuelpException");
            }
            catch (QuelpException error)
            {
                Check("code", (int)error.Status, status);
                Check("message", error.Message,
                      "quelp status " + status + ": " + QuelpNative.Describe(status));
            }
        }
        Stub.SetResult(42);
        Check("named status", new QuelpException(-1).Status, QuelpStatus.BadRoot);
        try
        {
            QuelpSearch.Run(null);
            Check("null root", "no exception", "ArgumentNullException");
        }
        catch (ArgumentNullException)
        {
        }
    }

    // The stub holds "wait-for-cancel" until its word is 1, then returns 1.
    static void CancelThroughTheToken()
    {
        using (var source = new CancellationTokenSource())
        {
            Task<int> search = QuelpSearch.RunAsync("wait-for-cancel", null, source.Token);
            Thread.Sleep(200);
            Check("still running", search.IsCompleted, false);
            source.Cancel();
            try
            {
                search.GetAwaiter().GetResult();
                Check("cancelled search", "returned", "QuelpCanceledException");
            }
            catch (QuelpCanceledException error)
            {
                Check("hits so far", error.HitCount, 1);
                Check("token", error.CancellationToken, source.Token);
                Check("no lines asked for", error.Lines, null);
            }
            Check("task cancelled", search.IsCanceled, true);
        }
    }

    static void Timeout()
    {
        var started = DateTime.UtcNow;
        using (var source = new CancellationTokenSource(TimeSpan.FromMilliseconds(300)))
        {
            try
            {
                QuelpSearch.Run("wait-for-cancel", null, source.Token);
                Check("timed-out search", "returned", "QuelpCanceledException");
            }
            catch (QuelpCanceledException error)
            {
                Check("hits so far", error.HitCount, 1);
            }
        }
        // The stub gives up after 10 s: the timeout, not the stub, ended it.
        Check("ended by the timeout", (DateTime.UtcNow - started).TotalSeconds < 5, true);
    }

    static void CancelledTokenStopsBeforeTheCall()
    {
        QuelpSearch.Run(@"C:\before");
        using (var source = new CancellationTokenSource())
        {
            source.Cancel();
            try
            {
                QuelpSearch.Run(@"C:\after", null, source.Token);
                Check("cancelled token", "returned", "OperationCanceledException");
            }
            catch (OperationCanceledException)
            {
            }
            Check("no call made", Stub.Report().Contains("C:\\before"), true);
        }
    }

    static byte[] Bytes(string text, Encoding encoding)
    {
        return encoding.GetBytes(text);
    }

    static void ReadsTheCallsOwnLines()
    {
        var utf8 = new UTF8Encoding(false);
        Encoding shiftJis = Encoding.GetEncoding(932);
        var cases = new[]
        {
            // options, the call's bytes, its lines as name|path
            Tuple.Create(new SearchOptions(),
                         Bytes("写真.jpg\tC:\\data\\写真.jpg\n\tC:\\\ndata\tC:\\data\n", utf8),
                         new[] { "写真.jpg|C:\\data\\写真.jpg", "|C:\\", "data|C:\\data" }),
            Tuple.Create(new SearchOptions { File = ResultsFile.Csv },
                         Bytes("a,b.txt,C:\\x\\a,b.txt\na,a,C:\\x/a,a\n", utf8),
                         new[] { "a,b.txt|C:\\x\\a,b.txt", "a,a|C:\\x/a,a" }),
            Tuple.Create(new SearchOptions { Encoding = ResultsEncoding.ShiftJis },
                         Bytes("写真.jpg\tC:\\写真\\写真.jpg\n", shiftJis),
                         new[] { "写真.jpg|C:\\写真\\写真.jpg" }),
            // A last piece without its line feed is no line yet.
            Tuple.Create(new SearchOptions(), Bytes("a.txt\tC:\\a.txt\nb.t", utf8),
                         new[] { "a.txt|C:\\a.txt" }),
        };
        foreach (var c in cases)
        {
            string file = QuelpSearch.ResultsFilePath(c.Item1);
            Check("results file", Path.GetDirectoryName(file), desktop);
            File.WriteAllText(file, "earlier.txt\tC:\\earlier.txt\n");
            SetLines(c.Item2);
            SearchResult result = QuelpSearch.RunAndRead(@"C:\data", c.Item1);
            Check("hits", result.HitCount, 42);
            Check("lines", string.Join(" ; ", result.Lines.Select(l => l.Name + "|" + l.Path)),
                  string.Join(" ; ", c.Item3));
            File.Delete(file);
        }

        // A file that did not exist before the call, then a cancelled call
        // that appends the same line again: only its own comes back.
        SetLines(Bytes("x.txt\tC:\\x.txt\n", utf8));
        Check("new file", QuelpSearch.RunAndReadAsync(@"C:\data").Result.Lines.Single(),
              new ResultLine("x.txt", @"C:\x.txt"));
        using (var source = new CancellationTokenSource(TimeSpan.FromMilliseconds(200)))
        {
            try
            {
                QuelpSearch.RunAndRead("wait-for-cancel", null, source.Token);
                Check("cancelled search", "returned", "QuelpCanceledException");
            }
            catch (QuelpCanceledException error)
            {
                Check("lines so far", error.Lines.Count, 1);
            }
        }
        SetLines(null);
        File.Delete(QuelpSearch.ResultsFilePath());
    }

    static void TwoAssembliesWithTheirOwnCopies()
    {
        Check("first assembly's search", First.Holder.Hits(@"C:\data"), 42);
        Check("second assembly's search", Second.Holder.Hits(@"C:\data"), 42);
        var types = new[] { First.Holder.SearchType, Second.Holder.SearchType, typeof(QuelpSearch) };
        Check("three types of their own", types.Distinct().Count(), 3);
        Check("internal", types.All(t => !t.IsPublic), true);
    }

    static int Main(string[] args)
    {
        desktop = args[0];
        OptionsArriveAsGiven();
        StatusesThrowQuelpException();
        CancelThroughTheToken();
        Timeout();
        CancelledTokenStopsBeforeTheCall();
        ReadsTheCallsOwnLines();
        TwoAssembliesWithTheirOwnCopies();
        return Checks.Done("QuelpSearch: every check passed");
    }
}
