// Whole searches through quelp.dll on real trees: which entries are hits,
// and what reaches the results file on the prefix's Desktop.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quelp.h"
#include "windows/desktop_fixture.h"
#include "windows/win_support.h"

namespace quelp::wintest {
namespace {

constexpr std::uint64_t kMib = 1 << 20;

void make_file(const std::wstring& path, std::uint64_t size) {
  write_file(path, std::string(static_cast<std::size_t>(size), 'x'));
}

class DesktopSearch : public DesktopFixture {
 protected:
  std::int32_t run(const wchar_t* ext = nullptr,
                   const wchar_t* keyword = nullptr, std::int32_t min_mib = -1,
                   std::uint8_t dirs = 0, std::int32_t csv_output = 0,
                   std::int32_t sjis = 0,
                   const volatile std::int32_t* cancel = nullptr) const {
    return search_(QUELP_METHOD_NAME, root_.c_str(), ext, keyword, min_mib,
                   csv_output, sjis, dirs, cancel);
  }

  std::wstring root_ = scratch_.path();
};

struct CountCase {
  const char* label;
  const wchar_t* ext;
  const wchar_t* keyword;
  std::int32_t min_mib;
  std::uint8_t include_dirs;
  std::int32_t hits;
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.label; }

class DesktopSearchCounts : public DesktopSearch,
                            public ::testing::WithParamInterface<CountCase> {};

// The tree: the root, folders sub and 写真, and six files.
TEST_P(DesktopSearchCounts, CountsEachSwitch) {
  make_file(scratch_.child(L"exact.bin"), kMib);
  make_file(scratch_.child(L"short.bin"), kMib - 1);
  make_file(scratch_.child(L"Photo.JPG"), 10);
  ASSERT_TRUE(CreateDirectoryW(scratch_.child(L"sub").c_str(), nullptr));
  make_file(scratch_.child(L"sub\\photo.jpg"), 10);
  make_file(scratch_.child(L"sub\\Report2024.pdf"), 10);
  ASSERT_TRUE(
      CreateDirectoryW(scratch_.child(L"\x5199\x771f").c_str(), nullptr));
  make_file(scratch_.child(L"\x5199\x771f\\\x65c5\x884c.jpg"), 10);

  const CountCase& c = GetParam();
  EXPECT_EQ(run(c.ext, c.keyword, c.min_mib, c.include_dirs), c.hits);
  EXPECT_EQ(result_lines().size(), static_cast<std::size_t>(c.hits));
}

INSTANTIATE_TEST_SUITE_P(
    Switches, DesktopSearchCounts,
    ::testing::Values(
        CountCase{"AllFiles", nullptr, nullptr, -1, 0, 6},
        CountCase{"FoldersAsTheByte3", nullptr, nullptr, -1, 3, 9},
        CountCase{"TheByte2IsFalse", nullptr, nullptr, -1, 2, 6},
        CountCase{"ExtensionLowerCasesTheName", L"jpg", nullptr, -1, 1, 3},
        CountCase{"ExtensionIsComparedAsGiven", L"JPG", nullptr, -1, 0, 0},
        CountCase{"KeywordIsCaseSensitive", nullptr, L"Report", -1, 0, 1},
        CountCase{"JapaneseKeyword", nullptr, L"\x65c5", -1, 0, 1},
        CountCase{"OneMibIncludesExactlyOneMib", nullptr, nullptr, 1, 0, 1},
        CountCase{"ZeroMibPassesEveryFile", nullptr, nullptr, 0, 0, 6},
        CountCase{"MinusTwoLeavesOnlyFolders", nullptr, nullptr, -2, 1, 3}),
    [](const ::testing::TestParamInfo<CountCase>& info) {
      return std::string(info.param.label);
    });

TEST_F(DesktopSearch, AppendsLinesInOrderToTxtAndCsvSideBySide) {
  make_file(scratch_.child(L"a,b.txt"), 1);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(run(nullptr, nullptr, -1, 0, 7), 1);
  const std::string line =
      "a,b.txt\t" + narrow(scratch_.child(L"a,b.txt")) + "\n";
  EXPECT_EQ(read_file(txt()), line + line);
  std::string csv_line = line;
  csv_line[7] = ',';
  EXPECT_EQ(read_file(csv()), csv_line);
}

TEST_F(DesktopSearch, ReachesPathsPastTheClassicLimits) {
  std::wstring deep = root_;
  while (deep.size() < 1100) {
    deep += L"\\" + std::wstring(60, L'p');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
  }
  write_file(L"\\\\?\\" + deep + L"\\leaf.txt", "x");
  EXPECT_EQ(run(L"txt"), 1);
  EXPECT_EQ(read_file(txt()), "leaf.txt\t" + narrow(deep) + "\\leaf.txt\n");
}

TEST_F(DesktopSearch, ARelativeRootIsTheHostsCurrentFolder) {
  ASSERT_TRUE(CreateDirectoryW(scratch_.child(L"rel").c_str(), nullptr));
  make_file(scratch_.child(L"rel\\f.txt"), 1);
  wchar_t saved[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(root_.c_str()));
  root_ = L"rel";
  const std::int32_t hits = run();
  SetCurrentDirectoryW(saved);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(read_file(txt()), "f.txt\trel\\f.txt\n");
}

TEST_F(DesktopSearch, ShiftJisConvertsJapaneseAndDropsWhatItCannotEncode) {
  make_file(scratch_.child(L"\x3042.txt"), 1);
  make_file(scratch_.child(L"caf\x00e9.txt"), 1);
  make_file(scratch_.child(L"\xD83D\xDE00.txt"), 1);
  EXPECT_EQ(run(L"txt", nullptr, -1, 0, 0, 1), 3);
  const auto lines = result_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 7), "\x82\xA0.txt\t");
  EXPECT_NE(lines[0].find("\\\x82\xA0.txt"), std::string::npos);
}

TEST_F(DesktopSearch, AnUnopenableResultsFileIsMinus20AndStaysUnchanged) {
  write_file(txt(), "earlier\n");
  {
    // Another handle holds the file without sharing.
    HANDLE held = CreateFileW(txt().c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(run(), QUELP_STATUS_OPEN_FAILED);
    CloseHandle(held);
  }
  EXPECT_EQ(read_file(txt()), "earlier\n");
  DeleteFileW(txt().c_str());
  ASSERT_TRUE(CreateDirectoryW(txt().c_str(), nullptr));
  EXPECT_EQ(run(), QUELP_STATUS_OPEN_FAILED);
  RemoveDirectoryW(txt().c_str());
}

// The size test examines each file; one that another handle holds without
// sharing is still measured (an open without access passes the share mode).
TEST_F(DesktopSearch, AFileHeldWithoutSharingIsStillMeasured) {
  make_file(scratch_.child(L"held.bin"), kMib);
  make_file(scratch_.child(L"small.bin"), 1);
  HANDLE held = CreateFileW(scratch_.child(L"held.bin").c_str(),
                            GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::int32_t hits = run(nullptr, nullptr, 1);
  CloseHandle(held);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(read_file(txt()),
            "held.bin\t" + narrow(scratch_.child(L"held.bin")) + "\n");
}

TEST_F(DesktopSearch, ACancelFromAnotherThreadKeepsEveryCountedLine) {
  for (int i = 0; i < 40; ++i) {
    const std::wstring folder = scratch_.child(L"f" + std::to_wstring(i));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (int j = 0; j < 100; ++j) {
      make_file(folder + L"\\file-with-a-longer-name-" + std::to_wstring(j), 0);
    }
  }
  volatile std::int32_t cancel = 0;
  std::atomic<std::int32_t> status{-1000};
  std::thread worker(
      [&] { status = run(nullptr, nullptr, -1, 0, 0, 0, &cancel); });
  // Cancel once the first buffer of lines has reached the file.
  for (;;) {
    const auto entry = listed_entry(txt());
    if ((entry && entry->size > 0) || status != -1000) break;
    Sleep(1);
  }
  InterlockedExchange(reinterpret_cast<volatile LONG*>(&cancel), 1);
  worker.join();
  ASSERT_GT(status.load(), 0);
  EXPECT_LT(status.load(), 4000);
  EXPECT_EQ(result_lines().size(), static_cast<std::size_t>(status.load()));
}

}  // namespace
}  // namespace quelp::wintest
