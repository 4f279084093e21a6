// quelp-guard-holder MODE TARGET MILLISECONDS: another process that holds
// what a results file's writers take turns on, or squats a name.
//   --lock PATH   opens PATH for reading (sharing everything) and takes the
//                 writers' lock on it, waiting while another holds it
//   --mutex NAME  takes a named mutex (the kind of guard releases before
//                 this one used), squatting its name
//   --event NAME  makes an event of that name, as any process may
//   --deny-read PATH  opens PATH sharing writing but not reading, as an
//                 editor may: appends go on, nothing else reads it
// It prints "held" and a newline on stdout once it has it, then holds it
// MILLISECONDS long and lets go; with 0 it ends at once still holding it,
// which leaves the system to let go of a lock (and a mutex abandoned).
// Exit code 0, 1 when the object cannot be had, 2 for bad usage.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

// The byte the writers lock (kResultsGuardOffset).
constexpr DWORD kOffsetLow = 0xFFFFFFF0;
constexpr DWORD kOffsetHigh = 0x3FFFFFFF;

HANDLE take_lock(const wchar_t* path) {
  HANDLE file =
      CreateFileW(path, FILE_READ_DATA,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  for (;;) {
    OVERLAPPED at{};
    at.Offset = kOffsetLow;
    at.OffsetHigh = kOffsetHigh;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   1, 0, &at)) {
      return file;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) break;
    Sleep(1);
  }
  CloseHandle(file);
  return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs(
        "usage: quelp-guard-holder --lock PATH | --mutex NAME | --event NAME "
        "| --deny-read PATH MILLISECONDS\n",
        stderr);
    return 2;
  }
  const wchar_t* mode = argv[1];
  const wchar_t* target = argv[2];
  const DWORD milliseconds = std::wcstoul(argv[3], nullptr, 10);
  const bool lock = std::wcscmp(mode, L"--lock") == 0;
  const bool mutex = std::wcscmp(mode, L"--mutex") == 0;
  const bool event = std::wcscmp(mode, L"--event") == 0;
  const bool deny_read = std::wcscmp(mode, L"--deny-read") == 0;
  if (!lock && !mutex && !event && !deny_read) return 2;
  HANDLE object = nullptr;
  if (deny_read) {
    object = CreateFileW(target, FILE_READ_DATA,
                         FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    if (object == INVALID_HANDLE_VALUE) object = nullptr;
  } else if (lock) {
    object = take_lock(target);
  } else if (mutex) {
    object = CreateMutexW(nullptr, FALSE, target);
    if (object != nullptr) {
      const DWORD taken = WaitForSingleObject(object, INFINITE);
      if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) return 1;
    }
  } else {
    object = CreateEventW(nullptr, TRUE, FALSE, target);
  }
  if (object == nullptr) return 1;
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  if (milliseconds == 0) return 0;
  Sleep(milliseconds);
  if (lock) {
    OVERLAPPED at{};
    at.Offset = kOffsetLow;
    at.OffsetHigh = kOffsetHigh;
    UnlockFileEx(object, 0, 1, 0, &at);
  } else if (mutex) {
    ReleaseMutex(object);
  }
  CloseHandle(object);
  return 0;
}
