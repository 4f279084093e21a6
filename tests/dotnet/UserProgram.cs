// A .NET user's program, as the dotnet tier builds it from the Quelp.Native
// package: searches ROOT for .jpg files and prints the call's own lines,
// then starts a search of BIG (folders too) and cancels it through its token
// as soon as the results file grows, and prints what the cancel left.
//
//   app ROOT BIG
using System;
using System.IO;
using System.Threading;
using System.Threading.Tasks;
using Quelp;

if (args.Length != 2)
{
    Console.Error.WriteLine("usage: app ROOT BIG");
    return 2;
}
// UTF-8 whatever the console's code page: the lines hold Japanese names.
Console.OutputEncoding = new System.Text.UTF8Encoding(false);
try
{
    SearchResult found = await QuelpSearch.RunAndReadAsync(
        args[0], new SearchOptions { Extension = "jpg" });
    Console.WriteLine($"hits {found.HitCount}");
    foreach (ResultLine line in found.Lines)
    {
        Console.WriteLine($"line {line.Name}\t{line.Path}");
    }

    string file = QuelpSearch.ResultsFilePath();
    long before = new FileInfo(file).Length;
    using var cancel = new CancellationTokenSource();
    Task<int> big = QuelpSearch.RunAsync(
        args[1], new SearchOptions { IncludeFolders = true }, cancel.Token);
    // The first block of lines is in the file: the walk is well under way.
    while (!big.IsCompleted && new FileInfo(file).Length == before)
    {
        await Task.Delay(1);
    }
    cancel.Cancel();
    try
    {
        Console.WriteLine($"not cancelled: {await big} hits");
    }
    catch (QuelpCanceledException stopped)
    {
        Console.WriteLine($"cancelled after {stopped.HitCount} hits");
    }
    return 0;
}
catch (QuelpException error)
{
    Console.Error.WriteLine($"{error.Status}: {error.Message}");
    return 1;
}
