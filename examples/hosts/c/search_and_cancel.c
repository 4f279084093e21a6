/* Runs a search on a worker thread, so that the caller stays free, and
 * cancels it when it takes longer than a few seconds.
 *
 *   search_and_cancel ROOT [SECONDS]
 *
 * Build (mingw-w64):  x86_64-w64-mingw32-gcc search_and_cancel.c
 *                       -IC:/quelp-1.0.2.0-win64/include
 *                       -LC:/quelp-1.0.2.0-win64/lib -lquelp
 * Build (MSVC):       cl search_and_cancel.c /I C:\quelp-1.0.2.0-win64\include
 *                       C:\quelp-1.0.2.0-win64\lib\quelp.lib
 * and put quelp.dll beside the program. It builds as C++ as it is (as
 * search_and_cancel.cpp, or with cl /TP).
 *
 * The entry point is a plain main, which every toolchain links without
 * options (a wmain needs -municode with mingw-w64); the arguments come as
 * the UTF-16 the DLL takes from CommandLineToArgvW. */
#include <windows.h>
/* After windows.h, which it needs. */
#include <shellapi.h>

#include <quelp.h>
#include <stdio.h>
#include <stdlib.h>

#ifdef _MSC_VER
/* CommandLineToArgvW; mingw-w64 links shell32 by default. */
#pragma comment(lib, "shell32.lib")
#endif

struct search {
  const wchar_t* root;
  /* The cancel word: the main thread writes it, the DLL reads it. */
  volatile LONG cancel;
  int32_t hits;
};

static DWORD WINAPI run_search(void* parameter) {
  /* The cast makes it C++ too. */
  struct search* search = (struct search*)parameter;
  search->hits =
      search_quelp(QUELP_METHOD_NAME, search->root, NULL, NULL, -1, 0, 0, 0,
                   (const volatile int32_t*)&search->cancel);
  return 0;
}

int main(void) {
  int argc = 0;
  /* Lives as long as the program: the worker reads argv[1]. */
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == NULL || argc < 2) {
    fwprintf(stderr, L"usage: search_and_cancel ROOT [SECONDS]\n");
    return 2;
  }
  struct search search = {argv[1], 0, 0};
  const DWORD seconds = argc > 2 ? (DWORD)wcstoul(argv[2], NULL, 10) : 5;

  HANDLE worker = CreateThread(NULL, 0, run_search, &search, 0, NULL);
  if (worker == NULL) return 1;
  int cancelled = 0;
  if (WaitForSingleObject(worker, seconds * 1000) == WAIT_TIMEOUT) {
    /* The search stops at its next entry; its hits so far stay in the
     * results file. */
    InterlockedExchange(&search.cancel, 1);
    cancelled = 1;
    WaitForSingleObject(worker, INFINITE);
  }
  CloseHandle(worker);

  if (search.hits < 0) {
    fwprintf(stderr, L"quelp status %d\n", (int)search.hits);
    return 1;
  }
  wprintf(L"%d hits%ls, in results_search.txt on the Desktop\n",
          (int)search.hits, cancelled ? L" (cancelled)" : L"");
  return 0;
}
