// What the C# binding tests share: the stand-in's own entry points
// (stub_quelp.c) and a check that counts failures instead of stopping.
using System;
using System.Runtime.InteropServices;
using Quelp;

static class Stub
{
    [DllImport(QuelpNative.DllName, EntryPoint = "stub_report")]
    static extern IntPtr StubReport();

    [DllImport(QuelpNative.DllName, EntryPoint = "stub_set_result")]
    public static extern void SetResult(int status);

    /// <summary>Each call appends bytes (0-terminated) to the results file in folder.</summary>
    [DllImport(QuelpNative.DllName, EntryPoint = "stub_set_lines")]
    public static extern void SetLines([MarshalAs(UnmanagedType.LPStr)] string folder,
                                       byte[] bytes);

    /// <summary>How the last call's arguments arrived.</summary>
    public static string Report()
    {
        return Marshal.PtrToStringAnsi(StubReport());
    }
}

static class Checks
{
    public static int Failures;

    public static void Check(string what, object got, object want)
    {
        if (Equals(got, want)) return;
        Console.Error.WriteLine("FAIL: {0}: got {1}, want {2}", what, got, want);
        ++Failures;
    }

    /// <summary>The exit code, after the summary line when every check passed.</summary>
    public static int Done(string summary)
    {
        if (Failures == 0) Console.WriteLine(summary);
        return Failures == 0 ? 0 : 1;
    }
}
