// Runs a search on a thread of its own, so that the caller (a user
// interface, say) stays free, and cancels it through a CancellationToken
// when it takes longer than a few seconds.
//
//   SearchAndCancel ROOT [SECONDS]
//
// SearchAndCancel.csproj beside this file takes quelp.dll and the API from
// the Quelp.Native package: dotnet run -- C:\Users\me 5
using System;
using System.Globalization;
using System.Threading;
using System.Threading.Tasks;
using Quelp;

public static class SearchAndCancel
{
    public static async Task<int> Main(string[] args)
    {
        if (args.Length < 1)
        {
            Console.Error.WriteLine("usage: SearchAndCancel ROOT [SECONDS]");
            return 2;
        }
        string root = args[0];
        double seconds = args.Length > 1
            ? double.Parse(args[1], CultureInfo.InvariantCulture) : 5;

        using (var timeout = new CancellationTokenSource(TimeSpan.FromSeconds(seconds)))
        {
            try
            {
                int hits = await QuelpSearch.RunAsync(root, null, timeout.Token);
                Console.WriteLine("{0} hits, in results_search.txt on the Desktop", hits);
            }
            catch (QuelpCanceledException cancelled)
            {
                // The search stopped at its next entry; its hits so far are
                // in the results file.
                Console.WriteLine("{0} hits (cancelled), in results_search.txt on the Desktop",
                                  cancelled.HitCount);
            }
            catch (OperationCanceledException)
            {
                // The token was cancelled before the search began.
                Console.WriteLine("0 hits (cancelled before it began)");
            }
            catch (QuelpException error)
            {
                Console.Error.WriteLine(error.Message);
                return 1;
            }
            return 0;
        }
    }
}
