// P/Invoke declarations of quelp.dll for C# (.NET Framework 4.x, .NET 5 and
// later), 64-bit processes only: quelp.dll is a 64-bit DLL.
//
//   using (var cancel = new Quelp.QuelpCancelWord())
//   {
//       int hits = Quelp.QuelpNative.search_quelp(
//           Quelp.QuelpNative.MethodName, @"C:\Users\me\Pictures", "jpg", null,
//           -1, 0, 0, false, cancel.Pointer);
//       // hits >= 0: the hit count; < 0: a status (QuelpNative.Describe).
//   }
//
// The call runs the whole search on the calling thread: call it from a
// worker thread (Task.Run) and call cancel.Cancel() from any other thread to
// stop it. The hits are appended to results_search.txt (or .csv) on the
// user's Desktop. docs/abi.md describes every parameter and status code.
using System;
using System.Runtime.InteropServices;

namespace Quelp
{
    public static class QuelpNative
    {
        public const string DllName = "quelp.dll";

        /// <summary>The value every call passes as method.</summary>
        public const string MethodName = "quelp-search-method";

        public const int StatusBadMethod = -99;
        public const int StatusBadRoot = -1;
        public const int StatusNoProfile = -19;
        public const int StatusNoDesktop = -18;
        public const int StatusOpenFailed = -20;
        public const int StatusWriteFailed = -21;
        public const int StatusFinishFailed = -22;
        public const int StatusOutOfMemory = -30;

        /// <summary>
        /// int32_t search_quelp(const wchar_t* method, const wchar_t* root_dir,
        /// const wchar_t* ext_filter, const wchar_t* name_keyword,
        /// int32_t min_size_mib, int32_t csv_output, int32_t sjis_output,
        /// uint8_t include_dirs, const volatile int32_t* cancel_flag).
        /// Texts are UTF-16; null extFilter or nameKeyword means no filter
        /// ("" as extFilter matches names that end in a dot). includeDirs is
        /// one byte (U1), not a 4-byte BOOL. cancelFlag is IntPtr.Zero or a
        /// pointer to a 32-bit word, such as QuelpCancelWord.Pointer.
        /// </summary>
        [DllImport(DllName, EntryPoint = "search_quelp",
                   CallingConvention = CallingConvention.Cdecl,
                   CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern int search_quelp(
            [MarshalAs(UnmanagedType.LPWStr)] string method,
            [MarshalAs(UnmanagedType.LPWStr)] string rootDir,
            [MarshalAs(UnmanagedType.LPWStr)] string extFilter,
            [MarshalAs(UnmanagedType.LPWStr)] string nameKeyword,
            int minSizeMib,
            int csvOutput,
            int sjisOutput,
            [MarshalAs(UnmanagedType.U1)] bool includeDirs,
            IntPtr cancelFlag);

        /// <summary>What a negative status means, in words.</summary>
        public static string Describe(int status)
        {
            switch (status)
            {
                case StatusBadMethod: return "the method name was refused";
                case StatusBadRoot: return "the root is not an existing folder";
                case StatusNoProfile: return "the user profile folder is unavailable";
                case StatusNoDesktop: return "the Desktop folder is unavailable";
                case StatusOpenFailed: return "the results file can be neither opened nor created";
                case StatusWriteFailed: return "writing to the results file failed";
                case StatusFinishFailed: return "the last write to the results file failed";
                case StatusOutOfMemory: return "memory ran out";
                default: return status >= 0 ? "done" : "an unknown status";
            }
        }
    }

    /// <summary>
    /// The 32-bit cancel word, in unmanaged memory so that the garbage
    /// collector never moves it while a search reads it. Cancel() may be
    /// called from any thread. Dispose it only after the search returned.
    /// </summary>
    public sealed class QuelpCancelWord : IDisposable
    {
        private IntPtr word;

        public QuelpCancelWord()
        {
            word = Marshal.AllocHGlobal(sizeof(int));
            Marshal.WriteInt32(word, 0);
        }

        /// <summary>The cancel_flag argument of search_quelp.</summary>
        public IntPtr Pointer
        {
            get
            {
                if (word == IntPtr.Zero) throw new ObjectDisposedException("QuelpCancelWord");
                return word;
            }
        }

        /// <summary>Stops the search at its next entry.</summary>
        public void Cancel()
        {
            // An aligned 4-byte store: the DLL's 32-bit load sees all of it.
            Marshal.WriteInt32(Pointer, 1);
        }

        public bool IsCancelled
        {
            get { return Marshal.ReadInt32(Pointer) == 1; }
        }

        public void Dispose()
        {
            if (word != IntPtr.Zero)
            {
                Marshal.FreeHGlobal(word);
                word = IntPtr.Zero;
            }
        }
    }
}
