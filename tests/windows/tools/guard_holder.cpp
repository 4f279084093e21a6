// quelp-guard-holder NAME MILLISECONDS: another process's writer that holds
// the named mutex of a results file. It takes the mutex, prints "held" and
// a newline on stdout, then holds it MILLISECONDS long and lets go; with 0
// it ends at once still holding it, which leaves the mutex abandoned.
// Exit code 0, 1 when the mutex cannot be had, 2 for bad usage.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: quelp-guard-holder NAME MILLISECONDS\n", stderr);
    return 2;
  }
  const DWORD milliseconds = std::wcstoul(argv[2], nullptr, 10);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, argv[1]);
  if (mutex == nullptr) return 1;
  const DWORD taken = WaitForSingleObject(mutex, INFINITE);
  if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) return 1;
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  // Ending while it holds the mutex abandons it.
  if (milliseconds == 0) return 0;
  Sleep(milliseconds);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return 0;
}
