// The wrapper side of the wrapper benchmark: QuelpSearch.Run, timed around
// the call alone (options, the cancel word and its token registration, the
// P/Invoke), as a .NET host makes it; with "raw", the bare P/Invoke
// declaration QuelpNative.search_quelp instead, which tells the wrapper's
// own cost from that of running inside a .NET process.
//
//   WrapperBench ROOT EXT CALLS [raw]
//   WrapperBench EMPTY_FOLDER EXT CALLS overhead
//
// Prints one line per call: "call SECONDS HITS"; with "overhead", CALLS
// searches of an empty folder each way, in blocks that take turns, and
// the mean time of a call each way: "overhead RAW_US WRAPPER_US", so that
// the wrapper's own cost per call shows apart from the walk's.
using System;
using System.Diagnostics;
using System.Globalization;
using System.Threading;
using Quelp;

int calls = int.Parse(args[2], CultureInfo.InvariantCulture);
string mode = args.Length > 3 ? args[3] : "wrapper";
using var source = new CancellationTokenSource();
using var word = new QuelpCancelWord();
if (mode == "overhead")
{
    var options = new SearchOptions { Extension = args[1] };
    long rawTicks = 0, wrapperTicks = 0;
    for (int block = 0; block < 20; block++)
    {
        long start = Stopwatch.GetTimestamp();
        for (int i = 0; i < calls / 20; i++)
        {
            QuelpNative.search_quelp(QuelpNative.MethodName, args[0], args[1], null, -1, 0, 0,
                                     false, word.Pointer);
        }
        long middle = Stopwatch.GetTimestamp();
        for (int i = 0; i < calls / 20; i++)
        {
            QuelpSearch.Run(args[0], options, source.Token);
        }
        long end = Stopwatch.GetTimestamp();
        rawTicks += middle - start;
        wrapperTicks += end - middle;
    }
    double perCall = 1e6 / Stopwatch.Frequency / (calls / 20 * 20);
    Console.WriteLine(string.Format(CultureInfo.InvariantCulture, "overhead {0:F2} {1:F2}",
                                    rawTicks * perCall, wrapperTicks * perCall));
    return;
}
bool raw = mode == "raw";
for (int i = 0; i < calls; i++)
{
    long start = Stopwatch.GetTimestamp();
    int hits = raw
        ? QuelpNative.search_quelp(QuelpNative.MethodName, args[0], args[1], null, -1, 0, 0,
                                   false, word.Pointer)
        : QuelpSearch.Run(args[0], new SearchOptions { Extension = args[1] }, source.Token);
    double seconds = (Stopwatch.GetTimestamp() - start) / (double)Stopwatch.Frequency;
    Console.WriteLine(string.Format(CultureInfo.InvariantCulture, "call {0:F6} {1}", seconds, hits));
}
