/* The bare call of the wrapper benchmark: search_quelp from C, through
 * LoadLibrary as any host does, timed around the call alone.
 *
 *   bare_call.exe ROOT EXT CALLS [NAME]
 *
 * Prints one line per call: "call SECONDS HITS". */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

typedef int32_t(__cdecl* search_fn)(const wchar_t*, const wchar_t*,
                                    const wchar_t*, const wchar_t*, int32_t,
                                    int32_t, int32_t, uint8_t,
                                    const volatile int32_t*);

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    fwprintf(stderr, L"usage: bare_call ROOT EXT CALLS [NAME]\n");
    return 2;
  }
  HMODULE dll = LoadLibraryW(L"quelp.dll");
  if (dll == NULL) {
    fwprintf(stderr, L"quelp.dll: error %lu\n", GetLastError());
    return 1;
  }
  search_fn search =
      (search_fn)(void (*)(void))GetProcAddress(dll, "search_quelp");
  if (search == NULL) return 1;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const int calls = _wtoi(argv[3]);
  for (int i = 0; i < calls; ++i) {
    volatile int32_t cancel = 0;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    const int32_t hits = search(L"quelp-search-method", argv[1], argv[2], NULL,
                                -1, 0, 0, 0, &cancel);
    QueryPerformanceCounter(&end);
    printf("call %.6f %d\n",
           (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart,
           (int)hits);
  }
  FreeLibrary(dll);
  return 0;
}
