// The wrapper side of the wrapper benchmark: QuelpSearch.Run, timed around
// the call alone (options, the cancel word and its token registration, the
// P/Invoke), as a .NET host makes it; with "raw", the bare P/Invoke
// declaration QuelpNative.search_quelp instead, which tells the wrapper's
// own cost from that of running inside a .NET process.
//
//   WrapperBench ROOT EXT CALLS [raw]
//
// Prints one line per call: "call SECONDS HITS".
using System;
using System.Diagnostics;
using System.Globalization;
using System.Threading;
using Quelp;

int calls = int.Parse(args[2], CultureInfo.InvariantCulture);
bool raw = args.Length > 3 && args[3] == "raw";
using var source = new CancellationTokenSource();
using var word = new QuelpCancelWord();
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
