/* A host as a user writes one, built against the unpacked SDK through its
 * CMake package. It searches the folder named on its command line, the tree
 * of make_tree in ../fixtures.sh, and exits with 0 when every answer is right.
 *
 * Built twice: with mingw-w64 and its C runtime against libquelp.dll.a, and
 * with clang in MSVC mode against quelp.lib. This machine has no MSVC
 * runtime or SDK, so that build (QUELP_HOST_WITHOUT_CRT) has its own entry
 * point and declares the three kernel32 functions that it uses. */
#include <stddef.h>

#include "quelp.h"

#ifdef QUELP_HOST_WITHOUT_CRT

__declspec(dllimport) wchar_t* __stdcall GetCommandLineW(void);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data,
                                              unsigned long size,
                                              unsigned long* written,
                                              void* overlapped);

static void say(const char* text) {
  unsigned long size = 0, written = 0;
  while (text[size] != 0) ++size;
  /* STD_ERROR_HANDLE */
  WriteFile(GetStdHandle((unsigned long)-12), text, size, &written, NULL);
}

static void say_number(int32_t number) {
  char text[16];
  char* at = text + sizeof text;
  uint32_t magnitude = number < 0 ? 0u - (uint32_t)number : (uint32_t)number;
  *--at = 0;
  do {
    *--at = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) *--at = '-';
  say(at);
}

#else

#include <stdio.h>

static void say(const char* text) { fputs(text, stderr); }
static void say_number(int32_t number) { fprintf(stderr, "%d", (int)number); }

#endif

static int check(const char* what, int32_t got, int32_t want) {
  if (got == want) return 0;
  say(what);
  say(": got ");
  say_number(got);
  say(", want ");
  say_number(want);
  say("\n");
  return 1;
}

static int run(const wchar_t* root) {
  const wchar_t* const method = QUELP_METHOD_NAME;
  volatile int32_t go_on = 0;
  volatile int32_t stop = 1;
  int failures = 0;
  failures += check("a wrong method",
                    search_quelp(L"quelp-search-metho", root, NULL, NULL, -1, 0,
                                 0, 0, &go_on),
                    QUELP_STATUS_BAD_METHOD);
  failures += check("a missing root",
                    search_quelp(method, L"C:\\no such folder", NULL, NULL, -1,
                                 0, 0, 0, &go_on),
                    QUELP_STATUS_BAD_ROOT);
  failures +=
      check("the extension txt",
            search_quelp(method, root, L"txt", NULL, -1, 0, 0, 0, &go_on), 3);
  failures +=
      check("folders allowed, keyword sub",
            search_quelp(method, root, NULL, L"sub", -1, 0, 0, 1, NULL), 1);
  failures +=
      check("folders not allowed, keyword sub",
            search_quelp(method, root, NULL, L"sub", -1, 0, 0, 0, NULL), 0);
  failures +=
      check("cancelled before the first entry",
            search_quelp(method, root, NULL, NULL, -1, 0, 0, 1, &stop), 0);
  failures += check("the cancel word 0 after the calls", go_on, 0);
  failures += check("the cancel word 1 after the calls", stop, 1);
  return failures == 0 ? 0 : 1;
}

#ifdef QUELP_HOST_WITHOUT_CRT

/* The command line is the program, then the root as it stands. */
int __cdecl host_entry(void) {
  const wchar_t* line = GetCommandLineW();
  if (*line == L'"') {
    ++line;
    while (*line != 0 && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line != 0 && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  if (*line == 0) {
    say("usage: consumer ROOT\n");
    return 2;
  }
  return run(line);
}

#else

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    say("usage: consumer ROOT\n");
    return 2;
  }
  return run(argv[1]);
}

#endif
