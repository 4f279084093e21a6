// quelp-handle-probe ROOT: one search of ROOT (no filters, files only)
// through quelp.dll beside this program, with the process's handle count
// taken just before and just after it. Prints
//
//   warm-up: STATUS
//   status:  STATUS
//   handles before: N
//   handles after:  N
//
// For the scripts that make the search fail in ways a test program cannot
// arrange from inside Wine (a results file linked to a file on a full
// tmpfs). Exit code 0 when the counts could be taken, 1 otherwise, 2 for
// bad usage.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "quelp.h"
#include "windows/process_handles.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: quelp-handle-probe ROOT\n", stderr);
    return 2;
  }
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return 1;
  std::wstring dll(self, length);
  dll.resize(dll.find_last_of(L"\\/") + 1);
  dll += L"quelp.dll";
  HMODULE module = LoadLibraryW(dll.c_str());
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load quelp.dll: error %lu\n", GetLastError());
    return 1;
  }
  const auto search = reinterpret_cast<decltype(&search_quelp)>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "search_quelp")));
  if (search == nullptr) return 1;

  // A call stopped at its first entry: it opens the results file and the
  // named-object directory that kernel32 then keeps for the process, so that
  // the counts below see only what the measured call leaves behind.
  const volatile std::int32_t stop = 1;
  const std::int32_t warm_up =
      search(QUELP_METHOD_NAME, argv[1], nullptr, nullptr, -1, 0, 0, 0, &stop);
  const std::size_t before = quelp::wintest::process_handles();
  const std::int32_t status = search(QUELP_METHOD_NAME, argv[1], nullptr,
                                     nullptr, -1, 0, 0, 0, nullptr);
  const std::size_t after = quelp::wintest::process_handles();
  std::printf(
      "warm-up: %d\nstatus:  %d\nhandles before: %llu\n"
      "handles after:  %llu\n",
      static_cast<int>(warm_up), static_cast<int>(status),
      static_cast<unsigned long long>(before),
      static_cast<unsigned long long>(after));
  FreeLibrary(module);
  return before > 0 && after > 0 ? 0 : 1;
}
