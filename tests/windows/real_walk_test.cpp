// The walk over the real Windows layer: what Wine's file system lists, in
// pre-order, with dot-names and the excluded folders pruned, also where paths
// pass the classic limits.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "os/windows_os.h"
#include "paths/path.h"
#include "support/walk_start.h"
#include "walk/dir_walk.h"
#include "walk/walk_policy.h"
#include "windows/win_support.h"

namespace quelp::wintest {
namespace {

std::u16string u16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}
std::wstring wide(PathView text) {
  return std::wstring(text.begin(), text.end());
}

void make_folder(const std::wstring& path) {
  // The \\?\ form: some of these paths are longer than MAX_PATH.
  ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr))
      << narrow(path) << " " << GetLastError();
}

// Walks `root` and checks that the items form a pre-order: each entry's
// parent is the latest entry one level up. Returns the paths, in order.
std::vector<std::wstring> walk_in_pre_order(const std::wstring& root) {
  std::vector<std::wstring> paths;
  std::vector<std::wstring> open_folders;
  DirWalk walk = testing::start_walk(os::windows_os(), u16(root));
  for (WalkItem item = walk.next(); !std::holds_alternative<WalkEnd>(item);
       item = walk.next()) {
    const auto* entry = std::get_if<WalkEntry>(&item);
    if (entry == nullptr) {
      ADD_FAILURE() << "error item";
      continue;
    }
    const std::wstring path =
        wide(path_join(entry->parent_dir(), entry->file_name()));
    const auto depth = static_cast<std::size_t>(entry->depth());
    EXPECT_LE(depth, open_folders.size()) << narrow(path);
    open_folders.resize(std::min(depth, open_folders.size()));
    if (depth > 0 && !open_folders.empty()) {
      EXPECT_EQ(wide(entry->parent_dir()), open_folders.back()) << narrow(path);
    }
    open_folders.push_back(path);
    paths.push_back(path);
  }
  return paths;
}

std::set<std::wstring> as_set(const std::vector<std::wstring>& paths) {
  return {paths.begin(), paths.end()};
}

TEST(RealWalk, ListsInPreOrderAndPrunes) {
  const TempFolder scratch;
  const std::wstring r = scratch.child(L"root");
  make_folder(r);
  for (const wchar_t* folder :
       {L"a", L"a\\b", L"a\\b\\c", L".git", L"node_modules", L"AppData",
        L"$RECYCLE.BIN", L"System Volume Information", L".hidden", L"modules",
        L"\x65e5\x672c"}) {
    make_folder(r + L"\\" + folder);
  }
  for (const wchar_t* file :
       {L"top.txt", L".env", L"a\\b\\c\\deep.txt", L".git\\config",
        L"node_modules\\x.js", L"AppData\\y", L".hidden\\z",
        L"modules\\kept.js", L"\x65e5\x672c\\\x8a9e.txt"}) {
    write_file(r + L"\\" + file, "x");
  }
  const auto paths = walk_in_pre_order(r);
  EXPECT_EQ(as_set(paths),
            (std::set<std::wstring>{
                r, r + L"\\top.txt", r + L"\\a", r + L"\\a\\b",
                r + L"\\a\\b\\c", r + L"\\a\\b\\c\\deep.txt", r + L"\\modules",
                r + L"\\modules\\kept.js", r + L"\\\x65e5\x672c",
                r + L"\\\x65e5\x672c\\\x8a9e.txt"}));
  EXPECT_EQ(paths.size(), 10u);
  EXPECT_EQ(paths.front(), r);
}

TEST(RealWalk, WalksPathsPastTheClassicLimits) {
  const TempFolder scratch;
  std::wstring deep = scratch.child(L"long");
  make_folder(deep);
  // Past 260 and then past 1,000 units, below Linux's 4,096-byte limit.
  while (deep.size() < 1100) {
    deep += L"\\" + std::wstring(60, L'n');
    make_folder(deep);
  }
  write_file(L"\\\\?\\" + deep + L"\\leaf.txt", "x");
  const auto paths = walk_in_pre_order(scratch.child(L"long"));
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.back(), deep + L"\\leaf.txt");
  EXPECT_GT(paths.back().size(), 1000u);
}

TEST(RealWalk, ARelativeRootResolvesAgainstTheCurrentFolder) {
  const TempFolder scratch;
  make_folder(scratch.child(L"rel"));
  write_file(scratch.child(L"rel\\f.txt"), "x");
  wchar_t saved[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(scratch.path().c_str()));
  const auto paths = walk_in_pre_order(L"rel");
  SetCurrentDirectoryW(saved);
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"rel", L"rel\\f.txt"}));
}

}  // namespace
}  // namespace quelp::wintest
