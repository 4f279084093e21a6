// The walk benchmark: quelp.dll against the bare enumeration and against
// what a user would run instead, over one generated tree, in one process.
//
//   quelp_walk_bench ROOT ROUNDS OUT_TSV ENTRIES DAT BIG DIR_LINES [ONLY]
//
// ENTRIES is what a search delivers below ROOT, DAT the .dat files among
// them, BIG those of 2 MiB, DIR_LINES the paths dir /s /b lists (pruned
// parts included, hidden entries not). Each count is checked against them,
// so a figure never comes from a search that did something else. ONLY runs
// one variant, for profiling. The two *_empty variants make kEmptyCalls
// calls each on an empty folder beside ROOT: the fixed price of one call.
//
// After one warm-up round, ROUNDS rounds run every variant once, each round
// in a rotated order, so that drift on a shared machine spreads over all of
// them. Each timing is written to OUT_TSV as: round, variant, seconds, count
// and the bytes of the results file it left (0 for none).
#include <windows.h>
// windows.h first: the shell header builds on it.
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quelp.h"
#include "walk/walk_policy.h"
#include "win_bench_clock.h"

namespace {

namespace fs = std::filesystem;

using quelp::bench::now_seconds;

[[noreturn]] void die(const char* what) {
  quelp::bench::die("quelp_walk_bench", what);
}

// The folders the search prunes, by its own rule; the baseline and the
// std::filesystem loop skip the same ones, so that all of them cover the
// same tree. wchar_t is UTF-16 here.
bool is_pruned_folder(std::wstring_view name) {
  return quelp::kSearchWalkPolicy.is_pruned_name(
      {reinterpret_cast<const char16_t*>(name.data()), name.size()});
}

bool is_dot_name(std::wstring_view name) {
  return !name.empty() && name.front() == L'.';
}

// The floor for this API: a depth-first loop of FindFirstFileExW and
// FindNextFileW that does nothing with a record but count it and decide
// whether to enter it.
void bare_list(std::wstring& path, std::uint64_t& count) {
  const std::size_t length = path.size();
  path += L"\\*";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  path.resize(length);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring_view name(data.cFileName);
    if (name == L"." || name == L".." || is_dot_name(name)) continue;
    const bool is_dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool is_symlink =
        (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (is_dir && !is_symlink && is_pruned_folder(name)) continue;
    ++count;
    if (is_dir && !is_symlink) {
      path += L'\\';
      path += name;
      bare_list(path, count);
      path.resize(length);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

std::uint64_t bare_walk(const std::wstring& root) {
  std::wstring path = L"\\\\?\\" + root;
  std::uint64_t count = 0;
  bare_list(path, count);
  return count;
}

// The bare loop plus one exact size query per file: GetFileAttributesExW on
// the full path of each listed entry that is neither a folder nor a reparse
// point, as a size test on every file must make. The floor for a size-only
// search; counts the files of 1 MiB or more.
void bare_list_with_attributes(std::wstring& path, std::uint64_t& big) {
  const std::size_t length = path.size();
  path += L"\\*";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  path.resize(length);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring_view name(data.cFileName);
    if (name == L"." || name == L".." || is_dot_name(name)) continue;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
    const bool is_dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (is_dir && is_pruned_folder(name)) continue;
    path += L'\\';
    path += name;
    if (is_dir) {
      bare_list_with_attributes(path, big);
    } else {
      WIN32_FILE_ATTRIBUTE_DATA attributes;
      if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard,
                               &attributes)) {
        const std::uint64_t size =
            (std::uint64_t{attributes.nFileSizeHigh} << 32) |
            attributes.nFileSizeLow;
        big += size >= (std::uint64_t{1} << 20);
      }
    }
    path.resize(length);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

std::uint64_t bare_walk_with_attributes(const std::wstring& root) {
  std::wstring path = L"\\\\?\\" + root;
  std::uint64_t big = 0;
  bare_list_with_attributes(path, big);
  return big;
}

// What a C++ user would write instead: the same extension test (or, with
// `every_entry`, none: every file and folder a hit, as search_quelp with
// folders allowed) and the same lines, through std::filesystem and an
// ofstream.
std::uint64_t filesystem_loop(const std::wstring& root,
                              const std::wstring& out_path, bool every_entry) {
  std::ofstream out(fs::path(out_path), std::ios::binary | std::ios::trunc);
  std::uint64_t hits = 0;
  std::error_code error;
  fs::recursive_directory_iterator it(
      root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const fs::path name = it->path().filename();
    const std::wstring& wide_name = name.native();
    const bool is_dir = it->is_directory(error);
    if (is_dot_name(wide_name) || (is_dir && is_pruned_folder(wide_name))) {
      if (is_dir) it.disable_recursion_pending();
      continue;
    }
    if (!every_entry) {
      if (is_dir) continue;
      std::wstring extension = name.extension().native();
      std::transform(
          extension.begin(), extension.end(), extension.begin(),
          [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c + 32 : c; });
      if (extension != L".dat") continue;
    }
    const std::u8string name_utf8 = name.u8string();
    const std::u8string path_utf8 = it->path().u8string();
    out.write(reinterpret_cast<const char*>(name_utf8.data()),
              static_cast<std::streamsize>(name_utf8.size()));
    out.put('\t');
    out.write(reinterpret_cast<const char*>(path_utf8.data()),
              static_cast<std::streamsize>(path_utf8.size()));
    out.put('\n');
    ++hits;
  }
  return hits;
}

// Runs a command line to its end; its exit code.
DWORD run_process(const std::wstring& command) {
  std::wstring line = command;  // CreateProcessW may write to it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    die("CreateProcessW");
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

std::uint64_t count_lines(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  std::uint64_t lines = 0;
  std::vector<char> buffer(1 << 16);
  DWORD read = 0;
  while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                  nullptr) &&
         read > 0) {
    lines += static_cast<std::uint64_t>(
        std::count(buffer.data(), buffer.data() + read, '\n'));
  }
  CloseHandle(file);
  return lines;
}

std::wstring desktop_folder() {
  PWSTR path = nullptr;
  if (SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &path) != S_OK) {
    die("SHGetKnownFolderPath");
  }
  std::wstring result = path;
  CoTaskMemFree(path);
  return result;
}

std::uint64_t file_size(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    return 0;
  }
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// The results file's writes take turns on a byte-range lock of the file
// itself: one LockFileEx and one UnlockFileEx of one byte far past the data
// per buffer written, through a second handle that may only read and shares
// everything. Each is a round trip to wineserver under Wine, so the
// benchmark times this many pairs, uncontended, on a file of its own on the
// Desktop, where the results file lies, to say what that part costs here.
constexpr int kLockPairs = 2000;
constexpr ULONGLONG kGuardOffset = 0x3FFFFFFFFFFFFFF0ULL;

std::uint64_t lock_pairs(const std::wstring& path) {
  HANDLE reader =
      CreateFileW(path.c_str(), FILE_READ_DATA,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, 0, nullptr);
  if (reader == INVALID_HANDLE_VALUE) die("CreateFileW of the lock file");
  for (int i = 0; i < kLockPairs; ++i) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(kGuardOffset);
    at.OffsetHigh = static_cast<DWORD>(kGuardOffset >> 32);
    if (!LockFileEx(reader, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                    0, 1, 0, &at)) {
      die("LockFileEx");
    }
    if (!UnlockFileEx(reader, 0, 1, 0, &at)) die("UnlockFileEx");
  }
  CloseHandle(reader);
  return kLockPairs;
}

// The seven known folders a call looked up besides the profile and the
// Desktop before they were left out: what that saved per call, 100 times.
std::uint64_t dropped_known_folders() {
  const KNOWNFOLDERID* const ids[] = {&FOLDERID_Music,     &FOLDERID_Documents,
                                      &FOLDERID_Downloads, &FOLDERID_Pictures,
                                      &FOLDERID_Public,    &FOLDERID_Templates,
                                      &FOLDERID_Videos};
  for (int i = 0; i < 100; ++i) {
    for (const KNOWNFOLDERID* id : ids) {
      PWSTR path = nullptr;
      SHGetKnownFolderPath(*id, 0, nullptr, &path);
      CoTaskMemFree(path);
    }
  }
  return 100;
}

// Calls per round of the empty-folder variants: one call is too short for
// the timer's resolution to say much.
constexpr int kEmptyCalls = 100;

struct Variant {
  const char* name;
  std::function<std::uint64_t()> run;
  std::uint64_t expected;
  std::function<void()> before;  // not timed
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 8 && argc != 9) {
    std::fputs(
        "usage: quelp_walk_bench ROOT ROUNDS OUT_TSV ENTRIES DAT BIG "
        "DIR_LINES [ONLY]\n",
        stderr);
    return 2;
  }
  const std::wstring root = argv[1];
  const int rounds = std::wcstol(argv[2], nullptr, 10);
  const std::wstring out_tsv = argv[3];
  const std::uint64_t entries = std::wcstoull(argv[4], nullptr, 10);
  const std::uint64_t dat = std::wcstoull(argv[5], nullptr, 10);
  const std::uint64_t big = std::wcstoull(argv[6], nullptr, 10);
  const std::uint64_t dir_lines = std::wcstoull(argv[7], nullptr, 10);

  const std::wstring scratch = root + L".out";
  CreateDirectoryW(scratch.c_str(), nullptr);
  const std::wstring results = desktop_folder() + L"\\results_search.txt";
  const std::wstring fs_out = scratch + L"\\filesystem.txt";
  const std::wstring empty = scratch + L"\\empty";
  CreateDirectoryW(empty.c_str(), nullptr);
  const std::wstring dir_out = scratch + L"\\dir.txt";
  const auto clear_results = [&] { DeleteFileW(results.c_str()); };
  const std::wstring lock_file = desktop_folder() + L"\\quelp-bench-lock.txt";

  const auto quelp = [&](const wchar_t* ext, std::int32_t min_mib,
                         std::int32_t sjis, std::uint8_t dirs) {
    return [=]() -> std::uint64_t {
      const std::int32_t hits =
          search_quelp(QUELP_METHOD_NAME, root.c_str(), ext, nullptr, min_mib,
                       0, sjis, dirs, nullptr);
      if (hits < 0) die("search_quelp failed");
      return static_cast<std::uint64_t>(hits);
    };
  };
  const std::wstring dir_command =
      L"cmd.exe /c dir /s /b \"" + root + L"\" > \"" + dir_out + L"\"";

  // The root is a hit when folders are.
  std::vector<Variant> variants = {
      {"bare_enumeration", [&] { return bare_walk(root); }, entries, {}},
      {"bare_with_attributes",
       [&] { return bare_walk_with_attributes(root); },
       big,
       {}},
      {"quelp_no_hits", quelp(L"zzq", -1, 0, 0), 0, clear_results},
      {"quelp_all_utf8", quelp(nullptr, -1, 0, 1), entries + 1, clear_results},
      {"quelp_all_sjis", quelp(nullptr, -1, 1, 1), entries + 1, clear_results},
      {"quelp_ext", quelp(L"dat", -1, 0, 0), dat, clear_results},
      {"quelp_ext_size", quelp(L"dat", 1, 0, 0), big, clear_results},
      // The size test alone: every file that is not a folder is examined.
      {"quelp_size_only", quelp(nullptr, 1, 0, 0), big, clear_results},
      {"bare_empty",
       [&]() -> std::uint64_t {
         for (int i = 0; i < kEmptyCalls; ++i) bare_walk(empty);
         return kEmptyCalls;
       },
       kEmptyCalls,
       {}},
      {"quelp_empty",
       [&]() -> std::uint64_t {
         for (int i = 0; i < kEmptyCalls; ++i) {
           if (search_quelp(QUELP_METHOD_NAME, empty.c_str(), nullptr, nullptr,
                            -1, 0, 0, 0, nullptr) != 0) {
             die("search_quelp of the empty folder");
           }
         }
         return kEmptyCalls;
       },
       kEmptyCalls, clear_results},
      {"filesystem_loop",
       [&] { return filesystem_loop(root, fs_out, false); },
       dat,
       {}},
      {"filesystem_all",
       [&] { return filesystem_loop(root, fs_out, true); },
       entries,
       {}},
      {"cmd_dir",
       [&]() -> std::uint64_t {
         if (run_process(dir_command) != 0) die("dir /s /b failed");
         return 0;
       },
       0, [&] { DeleteFileW(dir_out.c_str()); }},
      {"lock_pairs", [&] { return lock_pairs(lock_file); }, kLockPairs, {}},
      {"known_folders", dropped_known_folders, 100, {}},
      // What starting cmd costs by itself, to take out of the dir figure.
      {"cmd_start",
       [&]() -> std::uint64_t {
         run_process(L"cmd.exe /c rem");
         return 0;
       },
       0,
       {}},
  };

  if (argc == 9) {
    const std::wstring only = argv[8];
    std::erase_if(variants, [&](const Variant& variant) {
      return std::wstring(variant.name,
                          variant.name + std::strlen(variant.name)) != only;
    });
  }

  std::FILE* out = _wfopen(out_tsv.c_str(), L"wb");
  if (out == nullptr) die("cannot open the output file");
  std::fputs("round\tvariant\tseconds\tcount\tresults_bytes\n", out);
  const std::size_t n = variants.size();
  for (int round = 0; round <= rounds; ++round) {
    for (std::size_t k = 0; k < n; ++k) {
      Variant& variant = variants[(k + static_cast<std::size_t>(round)) % n];
      if (variant.before) variant.before();
      const double start = now_seconds();
      const std::uint64_t count = variant.run();
      const double seconds = now_seconds() - start;
      std::uint64_t checked = count;
      if (std::string_view(variant.name) == "cmd_dir") {
        checked = count_lines(dir_out);
        variant.expected = dir_lines;
      }
      if (checked != variant.expected) {
        std::fprintf(stderr, "%s: count %llu, expected %llu\n", variant.name,
                     static_cast<unsigned long long>(checked),
                     static_cast<unsigned long long>(variant.expected));
        return 1;
      }
      // Round 0 warms the caches and is not reported.
      const bool writes_results =
          std::string_view(variant.name).starts_with("quelp");
      const std::uint64_t bytes = writes_results ? file_size(results) : 0;
      if (round > 0) {
        std::fprintf(out, "%d\t%s\t%.6f\t%llu\t%llu\n", round, variant.name,
                     seconds, static_cast<unsigned long long>(checked),
                     static_cast<unsigned long long>(bytes));
        std::fflush(out);
      }
      std::fprintf(stderr, "  round %d %-20s %8.3f s\n", round, variant.name,
                   seconds);
    }
  }
  std::fclose(out);
  clear_results();
  DeleteFileW(lock_file.c_str());
  return 0;
}
