// bindings/QuelpNative.cs on Mono against stub_quelp.c, a Linux library with
// search_quelp's C signature that reports how each argument arrived. Mono
// marshals LPWStr as UTF-16, as .NET does on Windows. Exit code 0 when every
// check passed.
using System;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Threading;
using Quelp;
using static Checks;

static class CSharpBindingTest
{
    static void DeclarationMatchesTheHeader()
    {
        MethodInfo method = typeof(QuelpNative).GetMethod("search_quelp");
        ParameterInfo[] parameters = method.GetParameters();
        Check("parameter count", parameters.Length, 9);
        Check("result type", method.ReturnType, typeof(int));
        for (int i = 0; i < 4; ++i)
        {
            Check("text parameter " + i + " marshalling",
                  parameters[i].GetCustomAttribute<MarshalAsAttribute>().Value,
                  UnmanagedType.LPWStr);
        }
        // include_dirs is one byte: a bool without U1 would be a 4-byte BOOL.
        Check("include_dirs marshalling",
              parameters[7].GetCustomAttribute<MarshalAsAttribute>().Value,
              UnmanagedType.U1);
        Check("cancel_flag type", parameters[8].ParameterType, typeof(IntPtr));
        var import = method.GetCustomAttribute<DllImportAttribute>();
        Check("calling convention", import.CallingConvention, CallingConvention.Cdecl);
        Check("entry point", import.EntryPoint, "search_quelp");
    }

    static void ArgumentsArriveAsGiven()
    {
        using (var cancel = new QuelpCancelWord())
        {
            Check("status", QuelpNative.search_quelp(
                      QuelpNative.MethodName, @"C:\写真", "jpg", "2024", 5, 1,
                      1, true, cancel.Pointer), 42);
            Check("all arguments", Stub.Report(),
                  "method=\"quelp-search-method\" root=\"C:\\\\u5199\\u771F\" " +
                  "ext=\"jpg\" keyword=\"2024\" min=5 csv=1 sjis=1 dirs=1 cancel=0");
        }
        QuelpNative.search_quelp(QuelpNative.MethodName, @"C:\data", null, "",
                                 -1, 0, 0, false, IntPtr.Zero);
        Check("null and empty texts, false, no cancel word", Stub.Report(),
              "method=\"quelp-search-method\" root=\"C:\\data\" ext=null " +
              "keyword=\"\" min=-1 csv=0 sjis=0 dirs=0 cancel=null");
    }

    static void CancelFromAnotherThreadStopsTheCall()
    {
        using (var cancel = new QuelpCancelWord())
        {
            var timer = new Thread(() => { Thread.Sleep(200); cancel.Cancel(); });
            timer.Start();
            // The stub waits for the word to hold 1, then returns 1.
            int status = QuelpNative.search_quelp(
                QuelpNative.MethodName, "wait-for-cancel", null, null, -1, 0, 0,
                false, cancel.Pointer);
            timer.Join();
            Check("status after the cancel", status, 1);
            Check("IsCancelled", cancel.IsCancelled, true);
        }
    }

    static int Main()
    {
        DeclarationMatchesTheHeader();
        ArgumentsArriveAsGiven();
        CancelFromAnotherThreadStopsTheCall();
        Check("words for -1", QuelpNative.Describe(QuelpNative.StatusBadRoot),
              "the root is not an existing folder");
        return Checks.Done("QuelpNative.cs: every check passed");
    }
}
