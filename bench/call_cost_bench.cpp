// The fixed price of one search_quelp call under Wine, call by call: each
// system call that a search of an empty folder makes (in the order that
// tests/search/search_calls_test.cpp pins), timed on its own beside the
// whole call and a bare FindFirstFileExW loop over the same empty folder,
// in the same rounds. A call that writes nothing takes no guard; what the
// guard costs a call with hits is shown below the list, not counted in it.
//
//   quelp_call_cost_bench FOLDER ROUNDS
//
// FOLDER is made if missing and must stay empty. Each round times every
// variant once, kCalls times over, in an order rotated from round to round,
// after a warm-up round; the figures are medians over the rounds, in
// microseconds per call, and the ratio is the median of the rounds' own
// ratios. Printed as Markdown tables on stdout.
#include <windows.h>
// windows.h first: the shell header builds on it.
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "quelp.h"
#include "win_bench_clock.h"

namespace {

using quelp::bench::now_seconds;

[[noreturn]] void die(const char* what) {
  quelp::bench::die("quelp_call_cost_bench", what);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

constexpr int kCalls = 100;

struct Variant {
  const char* name;
  const char* reason;  // empty for the whole call and the baseline
  std::function<void()> once;
  std::vector<double> micros;
};

HANDLE open_root(const std::wstring& form) {
  HANDLE file = CreateFileW(
      form.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) die("CreateFileW of the folder");
  return file;
}

void known_folder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  if (SHGetKnownFolderPath(id, 0, nullptr, &path) != S_OK) {
    die("SHGetKnownFolderPath");
  }
  lstrlenW(path);
  CoTaskMemFree(path);
}

// The guard's handle: it may only read, and shares everything.
HANDLE open_reader(const std::wstring& results) {
  HANDLE file =
      CreateFileW(results.c_str(), FILE_READ_DATA,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) die("CreateFileW of the guard's handle");
  return file;
}

// The byte the guard locks, far past any data.
constexpr ULONGLONG kGuardOffset = 0x3FFFFFFFFFFFFFF0ULL;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: quelp_call_cost_bench FOLDER ROUNDS\n", stderr);
    return 2;
  }
  const std::wstring folder = argv[1];
  const int rounds = std::wcstol(argv[2], nullptr, 10);
  CreateDirectoryW(folder.c_str(), nullptr);
  wchar_t full[MAX_PATH];
  if (GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr) == 0) {
    die("GetFullPathNameW");
  }
  const std::wstring form = std::wstring(L"\\\\?\\") + full;
  const std::wstring pattern = form + L"\\*";
  PWSTR desktop = nullptr;
  if (SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &desktop) != S_OK) {
    die("SHGetKnownFolderPath");
  }
  const std::wstring results = std::wstring(desktop) + L"\\results_search.txt";
  CoTaskMemFree(desktop);
  HANDLE root = open_root(form);
  HANDLE results_file =
      CreateFileW(results.c_str(), FILE_GENERIC_WRITE & ~FILE_WRITE_DATA,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, 0, nullptr);
  if (results_file == INVALID_HANDLE_VALUE) die("CreateFileW of the results");
  HANDLE reader = open_reader(results);

  const auto bare_walk = [&] {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) die("FindFirstFileExW");
    while (FindNextFileW(find, &data)) {
    }
    FindClose(find);
  };
  std::vector<Variant> variants = {
      {"search_quelp of the empty folder",
       "",
       [&] {
         if (search_quelp(QUELP_METHOD_NAME, folder.c_str(), nullptr, nullptr,
                          -1, 0, 0, 0, nullptr) != 0) {
           die("search_quelp");
         }
       },
       {}},
      {"bare walk: FindFirstFileExW, FindNextFileW to the end, FindClose",
       "",
       bare_walk,
       {}},
      {"GetFullPathNameW of the root",
       "resolved once: the walk stays in it",
       [&] {
         wchar_t buffer[MAX_PATH];
         GetFullPathNameW(folder.c_str(), MAX_PATH, buffer, nullptr);
       },
       {}},
      {"CreateFileW + CloseHandle of the root",
       "the root examined as itself (-1 unless a folder)",
       [&] { CloseHandle(open_root(form)); },
       {}},
      {"GetFileInformationByHandleEx, FileBasicInfo + FileStandardInfo",
       "the root's attributes (and size)",
       [&] {
         FILE_BASIC_INFO basic;
         FILE_STANDARD_INFO standard;
         GetFileInformationByHandleEx(root, FileBasicInfo, &basic,
                                      sizeof basic);
         GetFileInformationByHandleEx(root, FileStandardInfo, &standard,
                                      sizeof standard);
       },
       {}},
      {"(before: GetFileInformationByHandle)",
       "the same, with a volume query behind it",
       [&] {
         BY_HANDLE_FILE_INFORMATION info;
         GetFileInformationByHandle(root, &info);
       },
       {}},
      {"SHGetKnownFolderPath(Profile), lstrlenW, CoTaskMemFree",
       "-19 without a profile",
       [] { known_folder(FOLDERID_Profile); },
       {}},
      {"SHGetKnownFolderPath(Desktop), lstrlenW, CoTaskMemFree",
       "-18 without a Desktop; the results file lies there",
       [] { known_folder(FOLDERID_Desktop); },
       {}},
      {"CreateFileW (OPEN_ALWAYS) + CloseHandle of the results file",
       "the file the hits are appended to (-20)",
       [&] {
         HANDLE file =
             CreateFileW(results.c_str(), FILE_GENERIC_WRITE & ~FILE_WRITE_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, 0, nullptr);
         CloseHandle(file);
       },
       {}},
      {"GetFileType of the results file",
       "a pipe or a device is refused",
       [&] { GetFileType(results_file); },
       {}},
      // A call that writes nothing takes no guard; one with hits opens the
      // guard's handle at its first write and locks and unlocks one byte of
      // the results file per block it writes. Shown, not counted in the
      // empty call's sum.
      {"(with hits: CreateFileW read-only + CloseHandle, once a call)",
       "the guard's handle, opened at the first write",
       [&] { CloseHandle(open_reader(results)); },
       {}},
      {"(with hits: LockFileEx + UnlockFileEx, once a block)",
       "the guard, taken and let go for each 8 KiB block",
       [&] {
         OVERLAPPED at{};
         at.Offset = static_cast<DWORD>(kGuardOffset);
         at.OffsetHigh = static_cast<DWORD>(kGuardOffset >> 32);
         if (!LockFileEx(reader,
                         LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                         1, 0, &at)) {
           die("LockFileEx");
         }
         UnlockFileEx(reader, 0, 1, 0, &at);
       },
       {}},
  };

  const std::size_t n = variants.size();
  for (int round = 0; round <= rounds; ++round) {
    for (std::size_t k = 0; k < n; ++k) {
      Variant& variant = variants[(k + static_cast<std::size_t>(round)) % n];
      const double start = now_seconds();
      for (int i = 0; i < kCalls; ++i) variant.once();
      const double micros = (now_seconds() - start) / kCalls * 1e6;
      if (round > 0) variant.micros.push_back(micros);
    }
  }
  CloseHandle(reader);
  CloseHandle(results_file);
  CloseHandle(root);
  DeleteFileW(results.c_str());

  std::vector<double> ratios;
  for (std::size_t r = 0; r < variants[0].micros.size(); ++r) {
    ratios.push_back(variants[0].micros[r] / variants[1].micros[r]);
  }
  std::printf("| what | why | µs per call |\n| --- | --- | ---: |\n");
  double required = 0;
  for (const Variant& variant : variants) {
    const double value = median(variant.micros);
    std::printf("| %s | %s | %.1f |\n", variant.name, variant.reason, value);
    if (variant.reason[0] != '\0' && variant.name[0] != '(') required += value;
  }
  std::printf(
      "\n| ratio (same round) | median (min–max) | target |\n"
      "| --- | ---: | --- |\n"
      "| search_quelp of the empty folder / bare walk | %.2f (%.2f–%.2f)× "
      "| ≤ 4× |\n"
      "| (bare walk + the calls above, one each) / bare walk | %.2f× | — |\n",
      median(ratios), *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()),
      (median(variants[1].micros) + required) / median(variants[1].micros));
  return 0;
}
