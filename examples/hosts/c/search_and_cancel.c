/* Runs a search on a worker thread, so that the caller stays free, and
 * cancels it when it takes longer than a few seconds.
 *
 *   search_and_cancel ROOT [SECONDS]
 *
 * Build (mingw-w64):  x86_64-w64-mingw32-gcc -municode search_and_cancel.c
 *                     -IC:/quelp/include -LC:/quelp/lib -lquelp
 * Build (MSVC):       cl search_and_cancel.c /I C:\quelp\include
 *                     C:\quelp\lib\quelp.lib
 * and put quelp.dll beside the program. */
#include <windows.h>

#include <quelp.h>
#include <stdio.h>
#include <stdlib.h>

struct search {
  const wchar_t* root;
  /* The cancel word: the main thread writes it, the DLL reads it. */
  volatile LONG cancel;
  int32_t hits;
};

static DWORD WINAPI run_search(void* parameter) {
  struct search* search = parameter;
  search->hits =
      search_quelp(QUELP_METHOD_NAME, search->root, NULL, NULL, -1, 0, 0, 0,
                   (const volatile int32_t*)&search->cancel);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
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
