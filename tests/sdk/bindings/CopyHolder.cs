// A library that compiles bindings/QuelpNative.cs into itself, as each
// project that references the NuGet package does; built twice, as First.dll
// (with -define:FIRST) and Second.dll, for CSharpSearchTest.
using System;
using Quelp;

#if FIRST
namespace First
#else
namespace Second
#endif
{
    public static class Holder
    {
        public static int Hits(string root)
        {
            return QuelpSearch.Run(root);
        }

        public static Type SearchType
        {
            get { return typeof(QuelpSearch); }
        }
    }
}
