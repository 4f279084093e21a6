using System;
using System.Runtime.InteropServices;
using System.Threading;
using Quelp;

namespace Quelp.Tests;

// QuelpNative.search_quelp as compiled into the package (LibraryImport on
// .NET 8 and later), called for real: the output's quelp.dll is the Linux
// stand-in stub_quelp.c, which reports how each argument arrived.
[Collection("seam")]
public sealed partial class DeclarationTests
{
    [LibraryImport("quelp.dll")]
    private static partial IntPtr stub_report();

    [LibraryImport("quelp.dll")]
    private static partial void stub_set_result(int status);

    private static string Report() => Marshal.PtrToStringUTF8(stub_report());

    [Theory]
    [InlineData(@"C:\写真", "jpg", "2024", 5, 1, 1, true,
                "method=\"quelp-search-method\" root=\"C:\\\\u5199\\u771F\" ext=\"jpg\" keyword=\"2024\" min=5 csv=1 sjis=1 dirs=1 cancel=0")]
    [InlineData(@"C:\data", null, "", -1, 0, 0, false,
                "method=\"quelp-search-method\" root=\"C:\\data\" ext=null keyword=\"\" min=-1 csv=0 sjis=0 dirs=0 cancel=0")]
    public void ArgumentsArriveAsTheHeaderSays(string root, string ext, string keyword, int min,
                                               int csv, int sjis, bool dirs, string report)
    {
        stub_set_result(42);
        using var word = new QuelpCancelWord();
        Assert.Equal(42, QuelpNative.search_quelp(QuelpNative.MethodName, root, ext, keyword,
                                                  min, csv, sjis, dirs, word.Pointer));
        Assert.Equal(report, Report());
        QuelpNative.search_quelp(QuelpNative.MethodName, root, ext, keyword, min, csv, sjis,
                                 dirs, IntPtr.Zero);
        Assert.EndsWith(" cancel=null", Report());
    }

    [Fact]
    public void ATokenReachesTheWordTheDllReads()
    {
        // The stand-in waits (up to 10 s) for its word to hold 1, then returns 1.
        using var source = new CancellationTokenSource(TimeSpan.FromMilliseconds(200));
        var error = Assert.Throws<QuelpCanceledException>(
            () => QuelpSearch.Run("wait-for-cancel", null, source.Token));
        Assert.Equal(1, error.HitCount);
    }

    [Fact]
    public void TheStatusesMatchTheEnum()
    {
        stub_set_result(QuelpNative.StatusWriteFailed);
        try
        {
            var error = Assert.Throws<QuelpException>(() => QuelpSearch.Run(@"C:\data"));
            Assert.Equal(QuelpStatus.WriteFailed, error.Status);
        }
        finally
        {
            stub_set_result(42);
        }
    }
}
