// The results-file guard's cost under Wine: an every-entry search of a tree
// of 100k entries (every entry a hit, some 1,300 blocks of lines) with the
// guard, against the same search with the guard's lock calls left out, in
// one process, in alternating order round after round, so that drift on a
// shared machine falls on both alike.
//
//   quelp_guard_bench ROOT [ROUNDS]
//
// ROOT is made (100 folders of 1,000 empty files) when it does not exist;
// any other tree serves too (bench/make_tree.py's, as tools/bench.sh makes
// them).
// Prints each round's two times, then the medians, the guard's cost per
// block and that cost as a share of the search without it.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/windows_os.h"
#include "quelp.h"
#include "search/search.h"
#include "support/forwarding_os.h"
#include "win_bench_clock.h"

namespace {

using quelp::os::RawHandle;
using quelp::os::Win32Error;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

using quelp::bench::now_seconds;

[[noreturn]] void die(const char* what) {
  quelp::bench::die("quelp_guard_bench", what);
}

// The real layer, the guard's lock and unlock optionally left out (they
// then succeed without a system call); counts the writes.
class GuardSwitch final : public quelp::testing::ForwardingOs<> {
 public:
  explicit GuardSwitch(bool guard)
      : ForwardingOs(quelp::os::windows_os()), guard_(guard) {}
  std::uint64_t writes = 0;

  Win32Error write_file(RawHandle file, const void* data, std::uint32_t size,
                        std::uint32_t& written) override {
    ++writes;
    return ForwardingOs::write_file(file, data, size, written);
  }
  Win32Error lock_file(RawHandle file, std::uint64_t offset,
                       std::uint64_t length) override {
    return guard_ ? ForwardingOs::lock_file(file, offset, length)
                  : quelp::os::kErrorSuccess;
  }
  Win32Error unlock_file(RawHandle file, std::uint64_t offset,
                         std::uint64_t length) override {
    return guard_ ? ForwardingOs::unlock_file(file, offset, length)
                  : quelp::os::kErrorSuccess;
  }

 private:
  bool guard_;
};

void make_tree(const std::wstring& root) {
  if (GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  std::printf("making %d entries below the root ...\n",
              kFolders * (kFilesPerFolder + 1));
  if (!CreateDirectoryW(root.c_str(), nullptr)) die("CreateDirectoryW");
  for (int d = 0; d < kFolders; ++d) {
    const std::wstring folder = root + L"\\folder-" + std::to_wstring(d);
    if (!CreateDirectoryW(folder.c_str(), nullptr)) die("CreateDirectoryW");
    for (int f = 0; f < kFilesPerFolder; ++f) {
      const std::wstring file = folder + L"\\a-file-name-of-some-length-" +
                                std::to_wstring(f) + L".dat";
      HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_NEW, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) die("CreateFileW");
      CloseHandle(h);
    }
  }
}

std::wstring results_file() {
  char16_t* desktop = nullptr;
  quelp::os::Os& os = quelp::os::windows_os();
  if (os.known_folder_path(quelp::os::KnownFolder::desktop, desktop) != 0) {
    die("SHGetKnownFolderPath");
  }
  std::wstring path(reinterpret_cast<const wchar_t*>(desktop));
  os.task_mem_free(desktop);
  return path + L"\\results_search.txt";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: quelp_guard_bench ROOT [ROUNDS]\n", stderr);
    return 2;
  }
  const std::wstring root = argv[1];
  const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 7;
  make_tree(root);
  const std::wstring results = results_file();
  const std::u16string root16(root.begin(), root.end());
  // One search: every entry, folders too, a hit.
  std::int32_t expected = 0;
  auto run = [&](bool guard, std::uint64_t& writes) {
    DeleteFileW(results.c_str());
    GuardSwitch os(guard);
    quelp::SearchArguments args;
    args.method = reinterpret_cast<const char16_t*>(QUELP_METHOD_NAME);
    args.root_dir = root16.c_str();
    args.include_dirs = 1;
    const double start = now_seconds();
    const std::int32_t hits = quelp::search(os, args);
    const double took = now_seconds() - start;
    // Every search must have done the same work.
    if (hits <= 0 || (expected != 0 && hits != expected)) {
      std::fprintf(stderr, "quelp_guard_bench: %d hits, %d before\n", hits,
                   expected);
      std::exit(1);
    }
    expected = hits;
    writes = os.writes;
    return took;
  };
  std::uint64_t writes = 0;
  run(true, writes);  // warm-up: the listings come from the cache after it
  std::vector<double> with;
  std::vector<double> without;
  for (int r = 0; r < rounds; ++r) {
    // Alternating order: neither side always runs first.
    for (const bool guard :
         r % 2 == 0 ? std::vector{true, false} : std::vector{false, true}) {
      (guard ? with : without).push_back(run(guard, writes));
    }
    std::printf("round %d: with the guard %.1f ms, without %.1f ms\n", r,
                1e3 * with.back(), 1e3 * without.back());
  }
  const double a = median(with);
  const double b = median(without);
  // Each round's own share: both of its searches met the same load.
  std::vector<double> shares;
  for (std::size_t r = 0; r < with.size(); ++r) {
    shares.push_back(100.0 * (with[r] - without[r]) / without[r]);
  }
  std::printf(
      "%d hits, %llu writes (blocks) a search\n"
      "median with the guard:    %.1f ms\n"
      "median without the guard: %.1f ms\n"
      "the guard: %.1f us a block, %.2f %% of the search without it "
      "(target: at most 3 %%)\n"
      "the guard's share, same round: median %.2f %% (%.2f to %.2f)\n",
      expected, static_cast<unsigned long long>(writes), 1e3 * a, 1e3 * b,
      1e6 * (a - b) / static_cast<double>(writes), 100.0 * (a - b) / b,
      median(shares), *std::min_element(shares.begin(), shares.end()),
      *std::max_element(shares.begin(), shares.end()));
  DeleteFileW(results.c_str());
  return 0;
}
