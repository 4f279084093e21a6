// Runs a search on a worker thread, so that the caller (a user interface,
// say) stays free, and cancels it when it takes longer than a few seconds.
//
//   SearchAndCancel ROOT [SECONDS]
//
// SearchAndCancel.csproj beside this file takes quelp.dll and the
// declarations from the Quelp.Native package: dotnet run -- C:\Users\me 5
using System;
using System.Globalization;
using System.Threading.Tasks;
using Quelp;

public static class SearchAndCancel
{
    public static int Main(string[] args)
    {
        if (args.Length < 1)
        {
            Console.Error.WriteLine("usage: SearchAndCancel ROOT [SECONDS]");
            return 2;
        }
        string root = args[0];
        double seconds = args.Length > 1
            ? double.Parse(args[1], CultureInfo.InvariantCulture) : 5;

        // The word lives in unmanaged memory; dispose it only after the
        // search has returned.
        using (var cancel = new QuelpCancelWord())
        {
            Task<int> search = Task.Run(() => QuelpNative.search_quelp(
                QuelpNative.MethodName, root, null, null, -1, 0, 0, false,
                cancel.Pointer));
            bool cancelled = false;
            if (!search.Wait(TimeSpan.FromSeconds(seconds)))
            {
                // The search stops at its next entry; its hits so far stay
                // in the results file.
                cancel.Cancel();
                cancelled = true;
            }
            int hits = search.Result;
            if (hits < 0)
            {
                Console.Error.WriteLine("quelp status {0}: {1}", hits,
                                        QuelpNative.Describe(hits));
                return 1;
            }
            Console.WriteLine("{0} hits{1}, in results_search.txt on the Desktop",
                              hits, cancelled ? " (cancelled)" : "");
            return 0;
        }
    }
}
