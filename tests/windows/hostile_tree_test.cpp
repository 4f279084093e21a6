// Trees that try to trip a whole search through quelp.dll on Wine's file
// system: entries removed by another thread while the walk runs, and names
// that Win32 rewrites unless they are given in the \\?\ form.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quelp.h"
#include "windows/desktop_fixture.h"
#include "windows/win_support.h"

namespace quelp::wintest {
namespace {

constexpr std::uint64_t kMib = 1 << 20;

std::wstring extended(const std::wstring& path) { return L"\\\\?\\" + path; }

std::string line(const std::wstring& name, const std::wstring& path) {
  return narrow(name) + "\t" + narrow(path);
}

class DesktopHostileTree : public DesktopFixture {
 protected:
  std::int32_t run(const std::wstring& root, const wchar_t* ext,
                   std::int32_t min_mib, std::uint8_t dirs) const {
    return search_(QUELP_METHOD_NAME, root.c_str(), ext, nullptr, min_mib, 0, 0,
                   dirs, nullptr);
  }
};

// --- Entries removed while the walk runs ------------------------------------

struct RemovalCase {
  const char* label;
  std::int32_t min_mib;
  std::uint8_t include_dirs;
  bool whole_folders;  // else only the files go
};

void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.label; }

class DesktopHostileTreeRemoval
    : public DesktopHostileTree,
      public ::testing::WithParamInterface<RemovalCase> {};

// Doomed folders d0..d19, each with 60 files and a folder deeper\ of 20
// more, go while the search runs; keep\ and its 50 files stay. Whatever the
// race, the call returns a count, the file holds exactly that many whole
// lines, each an entry of the tree once, and nothing of keep\ is missing.
TEST_P(DesktopHostileTreeRemoval, EveryLineIsWholeAndTheRestIsFound) {
  const RemovalCase& c = GetParam();
  const std::wstring root = scratch_.path();
  std::set<std::string> possible{
      line(root.substr(root.rfind(L'\\') + 1), root)};
  std::set<std::string> kept;
  // What goes, in order, and whether it is a folder: the deeper\ folders
  // first, which are small, so that whole folders vanish while the walk
  // runs; each folder after its files.
  std::vector<std::pair<std::wstring, bool>> deep, shallow;
  const auto add = [&](const std::wstring& path, int files, bool keep,
                       std::vector<std::pair<std::wstring, bool>>& removals) {
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << narrow(path);
    const std::wstring name = path.substr(path.rfind(L'\\') + 1);
    if (c.include_dirs) {
      possible.insert(line(name, path));
      if (keep) kept.insert(line(name, path));
    }
    for (int i = 0; i < files; ++i) {
      const std::wstring file = L"file-" + std::to_wstring(i) + L".txt";
      write_file(path + L"\\" + file, "x");
      possible.insert(line(file, path + L"\\" + file));
      if (keep) kept.insert(line(file, path + L"\\" + file));
      if (!keep) removals.emplace_back(path + L"\\" + file, false);
    }
    if (!keep && c.whole_folders) removals.emplace_back(path, true);
  };
  add(root + L"\\keep", 50, true, shallow);
  for (int d = 0; d < 20; ++d) {
    const std::wstring folder = root + L"\\d" + std::to_wstring(d);
    add(folder, 60, false, shallow);
    add(folder + L"\\deeper", 20, false, deep);
  }
  ASSERT_FALSE(HasFailure());
  std::vector<std::pair<std::wstring, bool>> removals = deep;
  removals.insert(removals.end(), shallow.begin(), shallow.end());

  std::atomic<bool> go{false};
  std::atomic<bool> searching{true};
  int removed = 0;
  int removed_during_search = 0;
  int folders_removed_during_search = 0;
  // A removal can be refused while the search holds what it names (a file
  // being examined keeps its folder from emptying): tried again afterwards.
  std::vector<std::pair<std::wstring, DWORD>> refused;
  std::thread remover([&] {
    while (!go) std::this_thread::yield();
    for (const auto& [path, folder] : removals) {
      const BOOL ok =
          folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
      if (!ok) {
        refused.emplace_back(path, GetLastError());
        continue;
      }
      ++removed;
      if (searching) {
        ++removed_during_search;
        folders_removed_during_search += folder ? 1 : 0;
      }
    }
  });
  go = true;
  const std::int32_t count = run(root, nullptr, c.min_mib, c.include_dirs);
  searching = false;
  remover.join();

  ASSERT_GE(count, 0);
  const auto lines = result_lines();
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(count));
  std::set<std::string> seen;
  for (const std::string& l : lines) {
    EXPECT_TRUE(possible.contains(l)) << "not an entry of the tree: " << l;
    EXPECT_TRUE(seen.insert(l).second) << "twice: " << l;
  }
  for (const std::string& l : kept) {
    EXPECT_TRUE(seen.contains(l)) << "missing: " << l;
  }
  // Nothing the search opened outlives it.
  for (const auto& [path, error] : refused) {
    EXPECT_TRUE(RemoveDirectoryW(path.c_str()) || DeleteFileW(path.c_str()))
        << narrow(path) << ": error " << GetLastError() << ", first " << error;
  }
  EXPECT_GT(removed_during_search, 0)
      << "the search ended before anything was removed";
  if (c.whole_folders) {
    EXPECT_GT(folders_removed_during_search, 0)
        << "no folder went while the search ran";
  }
  std::cout << c.label << ": " << count << " hits; " << removed_during_search
            << " of " << removed + refused.size() << " removals ("
            << folders_removed_during_search
            << " of folders) while the search ran, " << refused.size()
            << " refused until it ended\n";
}

INSTANTIATE_TEST_SUITE_P(
    Removals, DesktopHostileTreeRemoval,
    ::testing::Values(
        // Each file is examined by path after its listing named it.
        RemovalCase{"FilesUnderASizeTest", 0, 0, false},
        // Folders vanish between their listing and their own.
        RemovalCase{"WholeSubtrees", -1, 1, true},
        RemovalCase{"WholeSubtreesUnderASizeTest", 0, 1, true}),
    [](const ::testing::TestParamInfo<RemovalCase>& info) {
      return std::string(info.param.label);
    });

// --- Roots that Win32 resolves ---------------------------------------------

// A root is opened as Windows opens that path, and the lines keep the
// host's text: "plain." and "plain " are the folder plain, and a "." in
// front of the root's name is no part of the root entry's path.
TEST_F(DesktopHostileTree, ARootIsSearchedAsWindowsOpensIt) {
  const std::wstring base = scratch_.path();
  ASSERT_TRUE(CreateDirectoryW((base + L"\\plain").c_str(), nullptr));
  write_file(base + L"\\plain\\a.txt", "x");
  for (const wchar_t* root : {L"\\plain.", L"\\plain "}) {
    DeleteFileW(txt().c_str());
    EXPECT_EQ(run(base + root, nullptr, -1, 0), 1) << narrow(root);
    EXPECT_EQ(result_lines(), std::vector<std::string>{
                                  line(L"a.txt", base + root + L"\\a.txt")});
  }
  DeleteFileW(txt().c_str());
  EXPECT_EQ(run(base + L"\\.\\plain", nullptr, -1, 1), 2);
  EXPECT_EQ(result_lines(), (std::vector<std::string>{
                                line(L"plain", base + L"\\plain"),
                                line(L"a.txt", base + L"\\.\\plain\\a.txt")}));
}

// --- Names that Win32 rewrites
// ------------------------------------------------

struct NameCase {
  const char* label;
  const wchar_t* root;  // below the scratch folder; empty: the scratch folder
  const wchar_t* ext;
  std::int32_t min_mib;
  std::uint8_t include_dirs;
  std::vector<const wchar_t*> hits;  // below the root; "" is the root
  // A root is opened as Windows opens it, so one that ends in such a name
  // reaches it only in the \\?\ form.
  bool extended_root = false;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class DesktopHostileTreeNames : public DesktopHostileTree,
                                public ::testing::WithParamInterface<NameCase> {
};

// Made through \\?\, as Win32 would otherwise strip the dot and the space or
// open a device. Each named file holds 1 MiB; "trail" (0 bytes) is what
// "trail." and "trail " become when Win32 rewrites them, so a size test of
// 1 MiB passes only what was examined as itself.
TEST_P(DesktopHostileTreeNames, AreListedAndExaminedAsThemselves) {
  const NameCase& c = GetParam();
  const std::wstring base = scratch_.path();
  const std::string mib(kMib, 'x');
  for (const wchar_t* folder : {L"dots.", L"aux", L"space "}) {
    ASSERT_TRUE(
        CreateDirectoryW(extended(base + L"\\" + folder).c_str(), nullptr))
        << narrow(folder) << ": error " << GetLastError();
  }
  for (const wchar_t* file :
       {L"trail.", L"trail ", L"con", L"nul.txt", L"COM1.log",
        L"dots.\\inner.txt", L"aux\\x.txt", L"space \\y."}) {
    write_file(extended(base + L"\\" + file), mib);
  }
  write_file(extended(base + L"\\trail"), "");
  ASSERT_FALSE(HasFailure());
  // What the folder really holds, as its listing shows it.
  std::set<std::wstring> names;
  for (const ListedEntry& entry : list_folder(extended(base))) {
    names.insert(entry.name);
  }
  ASSERT_EQ(names, (std::set<std::wstring>{L"trail.", L"trail ", L"trail",
                                           L"con", L"nul.txt", L"COM1.log",
                                           L"dots.", L"aux", L"space "}));

  // Given plainly, these paths reach the decoy, a device or nothing.
  for (const wchar_t* name :
       {L"trail.", L"trail ", L"con", L"nul.txt", L"COM1.log",
        L"dots.\\inner.txt", L"space \\y."}) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::wstring path = base + L"\\" + name;
    ASSERT_FALSE(
        GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
        data.nFileSizeLow == kMib)
        << narrow(name) << " opens as itself without \\\\?\\";
  }
  const std::wstring plain_root =
      *c.root == L'\0' ? base : base + L"\\" + std::wstring(c.root);
  const std::wstring root = c.extended_root ? extended(plain_root) : plain_root;
  std::set<std::string> expected;
  for (const wchar_t* hit : c.hits) {
    const std::wstring path =
        *hit == L'\0' ? root : root + L"\\" + std::wstring(hit);
    expected.insert(line(path.substr(path.rfind(L'\\') + 1), path));
  }
  const std::int32_t count = run(root, c.ext, c.min_mib, c.include_dirs);
  EXPECT_EQ(count, static_cast<std::int32_t>(c.hits.size()));
  const auto lines = result_lines();
  EXPECT_EQ(lines.size(), c.hits.size());
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DesktopHostileTreeNames,
    ::testing::Values(
        NameCase{"EveryEntryListed",
                 L"",
                 nullptr,
                 -1,
                 1,
                 {L"", L"trail.", L"trail ", L"trail", L"con", L"nul.txt",
                  L"COM1.log", L"dots.", L"dots.\\inner.txt", L"aux",
                  L"aux\\x.txt", L"space ", L"space \\y."}},
        NameCase{"ASizeTestExaminesEachAsItself",
                 L"",
                 nullptr,
                 1,
                 0,
                 {L"trail.", L"trail ", L"con", L"nul.txt", L"COM1.log",
                  L"dots.\\inner.txt", L"aux\\x.txt", L"space \\y."}},
        NameCase{"AnExtensionOnADeviceName",
                 L"",
                 L"txt",
                 1,
                 0,
                 {L"nul.txt", L"dots.\\inner.txt", L"aux\\x.txt"}},
        NameCase{"AnEmptyExtensionMatchesTrailingDots",
                 L"",
                 L"",
                 1,
                 0,
                 {L"trail.", L"space \\y."}},
        NameCase{"ARootThatEndsInADot",
                 L"dots.",
                 nullptr,
                 1,
                 1,
                 {L"", L"inner.txt"},
                 true},
        NameCase{"ARootThatIsADeviceName",
                 L"aux",
                 nullptr,
                 1,
                 1,
                 {L"", L"x.txt"},
                 true},
        NameCase{"ARootThatEndsInASpace",
                 L"space ",
                 nullptr,
                 1,
                 1,
                 {L"", L"y."},
                 true}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
      return std::string(info.param.label);
    });

}  // namespace
}  // namespace quelp::wintest
