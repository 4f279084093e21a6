// quelp-guard-holder [--event] NAME MILLISECONDS: another process's writer
// that holds the named mutex of a results file. It takes the mutex, prints
// "held" and a newline on stdout, then holds it MILLISECONDS long and lets
// go; with 0 it ends at once still holding it, which leaves the mutex
// abandoned. With --event it makes an event of that name instead, as any
// process of the session may, and keeps it MILLISECONDS long.
// Exit code 0, 1 when the object cannot be had, 2 for bad usage.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const bool event = argc == 4 && std::wcscmp(argv[1], L"--event") == 0;
  if (argc != 3 && !event) {
    std::fputs("usage: quelp-guard-holder [--event] NAME MILLISECONDS\n",
               stderr);
    return 2;
  }
  const wchar_t* name = argv[argc - 2];
  const DWORD milliseconds = std::wcstoul(argv[argc - 1], nullptr, 10);
  HANDLE object = event ? CreateEventW(nullptr, TRUE, FALSE, name)
                        : CreateMutexW(nullptr, FALSE, name);
  if (object == nullptr) return 1;
  if (!event) {
    const DWORD taken = WaitForSingleObject(object, INFINITE);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) return 1;
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  // Ending while it holds the mutex abandons it.
  if (milliseconds == 0) return 0;
  Sleep(milliseconds);
  if (!event) ReleaseMutex(object);
  CloseHandle(object);
  return 0;
}
