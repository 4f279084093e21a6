// Concurrent searches that append to one results file, a cancel from
// another thread, and the process's handle count around searches that end
// in every status Wine can produce.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "quelp.h"
#include "support/result_lines.h"
#include "windows/child_run.h"
#include "windows/desktop_fixture.h"
#include "windows/process_handles.h"
#include "windows/win_support.h"

namespace quelp::wintest {
namespace {

// How often each whole line stands in `text`; `total` counts them all, and
// `whole` tells whether the text ends with a complete line.
std::map<std::string, int> count_lines(const std::string& text,
                                       std::size_t& total, bool& whole) {
  const testing::ResultLines read = testing::result_lines(text);
  std::map<std::string, int> lines;
  for (const std::string& line : read.lines) ++lines[line];
  total = read.lines.size();
  whole = read.tail.empty();
  return lines;
}

class DesktopReliability : public DesktopFixture {
 protected:
  // A child of TwoProcessesAppendEveryLineWhole leaves the file alone.
  DesktopReliability() { keep_results_ = child_; }

  // `folders` folders of `files` files each under the scratch folder.
  void make_tree(int folders, int files) const {
    for (int f = 0; f < folders; ++f) {
      const std::wstring folder = scratch_.child(L"d" + std::to_wstring(f));
      CreateDirectoryW(folder.c_str(), nullptr);
      for (int i = 0; i < files; ++i) {
        write_file(folder + L"\\file-" + std::to_wstring(i) + L".txt", "x");
      }
    }
  }
  std::int32_t run(const volatile std::int32_t* cancel = nullptr) const {
    return search_(QUELP_METHOD_NAME, scratch_.path().c_str(), nullptr, nullptr,
                   -1, 0, 0, 0, cancel);
  }

  bool child_ = std::getenv("QUELP_CHILD_ROOT") != nullptr;
};

TEST_F(DesktopReliability, EightThreadsAppendEveryLineWhole) {
  make_tree(4, 100);
  const std::int32_t single = run();
  ASSERT_EQ(single, 400);
  std::size_t total = 0;
  bool whole = false;
  const auto expected = count_lines(*read_file(txt()), total, whole);
  ASSERT_EQ(expected.size(), 400u);
  DeleteFileW(txt().c_str());

  constexpr int kThreads = 8;
  constexpr int kCalls = 4;
  std::atomic<std::int64_t> sum{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int c = 0; c < kCalls; ++c) sum += run();
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(sum, std::int64_t{kThreads} * kCalls * 400);
  const auto lines = count_lines(*read_file(txt()), total, whole);
  EXPECT_TRUE(whole);
  EXPECT_EQ(total, static_cast<std::size_t>(sum));
  for (const auto& [line, times] : lines) {
    EXPECT_TRUE(expected.contains(line)) << "torn: " << line;
    EXPECT_EQ(times, kThreads * kCalls) << line;
  }
}

// The child's side of the next test: several searches of the given root,
// the sum of their counts written to the given file.
bool run_as_child(SearchQuelp search) {
  const char* root = std::getenv("QUELP_CHILD_ROOT");
  const char* out = std::getenv("QUELP_CHILD_SUM");
  if (root == nullptr || out == nullptr) return false;
  const std::wstring wide_root(root, root + std::strlen(root));
  std::int64_t sum = 0;
  for (int c = 0; c < 5; ++c) {
    sum += search(QUELP_METHOD_NAME, wide_root.c_str(), nullptr, nullptr, -1, 0,
                  0, 0, nullptr);
  }
  write_file(std::wstring(out, out + std::strlen(out)), std::to_string(sum));
  return true;
}

TEST_F(DesktopReliability, TwoProcessesAppendEveryLineWhole) {
  if (run_as_child(search_)) return;
  make_tree(4, 100);
  std::vector<ChildRun> children;
  std::vector<std::wstring> sums;
  for (int p = 0; p < 2; ++p) {
    sums.push_back(scratch_.path() + L"-sum-" + std::to_wstring(p));
    children.emplace_back(
        L"DesktopReliability.TwoProcessesAppendEveryLineWhole",
        Environment{{L"QUELP_CHILD_ROOT", scratch_.path()},
                    {L"QUELP_CHILD_SUM", sums.back()}});
    ASSERT_TRUE(children.back().started());
  }
  const std::int64_t sum = sum_of_children(children, sums);
  EXPECT_EQ(sum, 2 * 5 * 400);
  std::size_t total = 0;
  bool whole = false;
  const auto lines = count_lines(*read_file(txt()), total, whole);
  EXPECT_TRUE(whole);
  EXPECT_EQ(total, static_cast<std::size_t>(sum));
  EXPECT_EQ(lines.size(), 400u);
  for (const auto& [line, times] : lines) EXPECT_EQ(times, 10) << line;
}

TEST_F(DesktopReliability, ACancelFromAnotherThreadStopsWithinOneListing) {
  make_tree(40, 250);
  volatile std::int32_t cancel = 0;
  std::atomic<std::int64_t> set_at{0};
  std::thread canceller([&] {
    // Once the first lines reached the file, the walk is well under way.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    while (!GetFileAttributesExW(txt().c_str(), GetFileExInfoStandard, &data) ||
           data.nFileSizeLow == 0) {
      std::this_thread::yield();
    }
    set_at = std::chrono::steady_clock::now().time_since_epoch().count();
    cancel = 1;
  });
  const std::int32_t count = run(&cancel);
  const auto returned =
      std::chrono::steady_clock::now().time_since_epoch().count();
  canceller.join();
  ASSERT_GE(count, 0);
  EXPECT_LT(count, 40 * 250) << "the walk ended before the cancel";
  // One listing of 250 entries takes a few milliseconds under Wine.
  EXPECT_LT(std::chrono::steady_clock::duration(returned - set_at.load()),
            std::chrono::milliseconds(500));
  std::size_t total = 0;
  bool whole = false;
  count_lines(*read_file(txt()), total, whole);
  EXPECT_TRUE(whole);
  EXPECT_EQ(total, static_cast<std::size_t>(count));
}

// File dialogs change the process's current folder from their own thread.
TEST_F(DesktopReliability, ARelativeRootStaysInItsTreeWhileTheFolderChanges) {
  // The same relative tree t under two folders, told apart by file names.
  constexpr int kFolders = 8;
  constexpr int kFiles = 200;
  for (const wchar_t* side : {L"mine", L"other"}) {
    const std::wstring t = scratch_.child(side) + L"\\t";
    CreateDirectoryW(scratch_.child(side).c_str(), nullptr);
    CreateDirectoryW(t.c_str(), nullptr);
    for (int f = 0; f < kFolders; ++f) {
      const std::wstring folder = t + L"\\d" + std::to_wstring(f);
      CreateDirectoryW(folder.c_str(), nullptr);
      for (int i = 0; i < kFiles; ++i) {
        write_file(folder + L"\\" + side + std::to_wstring(i) + L".txt", "x");
      }
    }
  }
  wchar_t before[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(scratch_.child(L"mine").c_str()));
  std::atomic<bool> returned{false};
  std::atomic<bool> changed_mid_search{false};
  std::thread dialog([&] {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    while (!GetFileAttributesExW(txt().c_str(), GetFileExInfoStandard, &data) ||
           data.nFileSizeLow == 0) {
      std::this_thread::yield();
    }
    changed_mid_search = !returned;
    SetCurrentDirectoryW(scratch_.child(L"other").c_str());
  });
  const std::int32_t count =
      search_(QUELP_METHOD_NAME, L"t", nullptr, nullptr, -1, 0, 0, 0, nullptr);
  returned = true;
  dialog.join();
  SetCurrentDirectoryW(before);
  ASSERT_TRUE(changed_mid_search) << "the search ended before the change";
  EXPECT_EQ(count, kFolders * kFiles);
  std::size_t total = 0;
  bool whole = false;
  const auto lines = count_lines(*read_file(txt()), total, whole);
  EXPECT_EQ(total, static_cast<std::size_t>(kFolders * kFiles));
  for (const auto& [line, times] : lines) {
    EXPECT_TRUE(line.starts_with("mine") &&
                line.find("\tt\\d") != std::string::npos)
        << line;
  }
}

TEST_F(DesktopReliability, NoHandleOutlivesASearchWhateverItsStatus) {
  make_tree(2, 20);
  ASSERT_GT(process_handles(), 0u) << "the handle table is not readable";
  // The first call opens what kernel32 keeps for the process (the named
  // objects directory, for one).
  ASSERT_EQ(run(), 40);
  const std::int32_t already = 1;
  const std::wstring missing = scratch_.child(L"missing");
  struct Case {
    const char* what;
    std::int32_t expected;
    std::function<std::int32_t()> call;
  };
  HANDLE holder = INVALID_HANDLE_VALUE;
  const Case cases[] = {
      {"success", 40, [&] { return run(); }},
      {"cancel", 0, [&] { return run(&already); }},
      {"bad method", QUELP_STATUS_BAD_METHOD,
       [&] {
         return search_(L"quelp", scratch_.path().c_str(), nullptr, nullptr, -1,
                        0, 0, 0, nullptr);
       }},
      {"bad root", QUELP_STATUS_BAD_ROOT,
       [&] {
         return search_(QUELP_METHOD_NAME, missing.c_str(), nullptr, nullptr,
                        -1, 0, 0, 0, nullptr);
       }},
      {"open failed", QUELP_STATUS_OPEN_FAILED,
       [&] {
         // Held without sharing: the append open fails with 32.
         holder = CreateFileW(txt().c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
         const std::int32_t status = run();
         CloseHandle(holder);
         return status;
       }},
  };
  for (const Case& c : cases) {
    const std::size_t before = process_handles();
    EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(process_handles(), before) << c.what;
  }
}

}  // namespace
}  // namespace quelp::wintest
