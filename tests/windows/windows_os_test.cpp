// The real Windows layer against the system (here Wine): what the search
// logic relies on from each call, seen through the seam's own types.
#include "os/windows_os.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "os/handles.h"
#include "windows/win_support.h"

namespace quelp::os {
namespace {

using wintest::TempFolder;

std::u16string u16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

std::wstring wide(const char16_t* text) {
  std::wstring result;
  for (; *text != 0; ++text) result.push_back(static_cast<wchar_t>(*text));
  return result;
}

// CreateFileW through the seam, with the search's sharing, into `file`.
Win32Error open_file(Os& os, const std::wstring& path, std::uint32_t access,
                     std::uint32_t disposition, std::uint32_t flags,
                     FileHandle& file) {
  return os.create_file(u16(path).c_str(), access, kShareAll, disposition,
                        flags, file.put());
}

struct Listed {
  std::uint32_t attributes;
  std::uint64_t size;
};

TEST(WindowsOsTest, ListingFillsFindDataInPlace) {
  TempFolder folder;
  wintest::write_file(folder.child(L"three.txt"), "abc");
  ASSERT_TRUE(CreateDirectoryW(folder.child(L"sub").c_str(), nullptr));
  // A name longer than 8.3 also shows that file_name has its full width.
  const std::wstring long_name(200, L'n');
  wintest::write_file(folder.child(long_name), "");

  Os& os = windows_os();
  FindData data;
  std::memset(&data, 0xCC, sizeof data);
  FindHandle find(os);
  ASSERT_EQ(os.find_first(u16(folder.child(L"*")).c_str(), data, find.put()),
            kErrorSuccess);
  ASSERT_TRUE(find.valid());
  std::map<std::wstring, Listed> listed;
  Win32Error next = kErrorSuccess;
  do {
    listed[wide(data.file_name)] = {
        data.attributes, combined_size(data.size_high, data.size_low)};
    next = os.find_next(find.get(), data);
  } while (next == kErrorSuccess);

  EXPECT_EQ(next, kErrorNoMoreFiles);
  ASSERT_EQ(listed.size(), 5u);  // ".", "..", and the three made above
  EXPECT_TRUE(listed.count(L".") && listed.count(L".."));
  EXPECT_EQ(listed[L"three.txt"].size, 3u);
  EXPECT_EQ(listed[L"three.txt"].attributes & kAttributeDirectory, 0u);
  EXPECT_NE(listed[L"sub"].attributes & kAttributeDirectory, 0u);
  EXPECT_EQ(listed[long_name].size, 0u);
}

// The seam lists with FIND_FIRST_EX_LARGE_FETCH: a folder of many buffers'
// worth of records gives the records of a listing without the flag, in the
// same order, field for field.
TEST(WindowsOsTest, LargeFetchListsTheSameRecordsInTheSameOrder) {
  TempFolder folder;
  for (int i = 0; i < 1500; ++i) {
    const std::wstring name =
        std::to_wstring(i * 7919 % 1500) + std::wstring(40, L'x') + L".dat";
    wintest::write_file(folder.child(name), std::string(i % 5, 'a'));
  }
  ASSERT_TRUE(CreateDirectoryW(folder.child(L"sub").c_str(), nullptr));
  const std::wstring pattern = folder.child(L"*");

  std::vector<std::wstring> plain;
  std::vector<std::uint64_t> plain_sizes;
  WIN32_FIND_DATAW record;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &record,
                                 FindExSearchNameMatch, nullptr, 0);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    plain.push_back(record.cFileName);
    plain_sizes.push_back((std::uint64_t{record.nFileSizeHigh} << 32) |
                          record.nFileSizeLow);
  } while (FindNextFileW(find, &record));
  FindClose(find);

  Os& os = windows_os();
  std::vector<std::wstring> seam;
  std::vector<std::uint64_t> seam_sizes;
  FindData data;
  FindHandle listing(os);
  ASSERT_EQ(os.find_first(u16(pattern).c_str(), data, listing.put()),
            kErrorSuccess);
  Win32Error next = kErrorSuccess;
  do {
    seam.push_back(wide(data.file_name));
    seam_sizes.push_back(combined_size(data.size_high, data.size_low));
    next = os.find_next(listing.get(), data);
  } while (next == kErrorSuccess);
  EXPECT_EQ(next, kErrorNoMoreFiles);
  ASSERT_EQ(seam.size(), 1503u);  // ".", "..", the files and "sub"
  EXPECT_EQ(seam, plain);
  EXPECT_EQ(seam_sizes, plain_sizes);
}

// The results file is opened like this: every write lands at the end, also
// after the file is opened again.
TEST(WindowsOsTest, AppendOnlyHandleAppends) {
  TempFolder folder;
  const std::wstring path = folder.child(L"results.txt");
  Os& os = windows_os();
  for (const char* text : {"abc", "de"}) {
    FileHandle file(os);
    // Also when the file exists.
    ASSERT_EQ(
        open_file(os, path, kAccessAppendOnly, kCreateOpenAlways, 0, file),
        kErrorSuccess);
    std::uint32_t written = 0;
    ASSERT_EQ(
        os.write_file(file.get(), text,
                      static_cast<std::uint32_t>(std::strlen(text)), written),
        kErrorSuccess);
    EXPECT_EQ(written, std::strlen(text));
  }

  FileHandle file(os);
  ASSERT_EQ(open_file(os, path, 0, kCreateOpenExisting, 0, file),
            kErrorSuccess);
  FileInformation info;
  ASSERT_EQ(os.file_information(file.get(), info), kErrorSuccess);
  EXPECT_EQ(info.size_high, 0u);
  EXPECT_EQ(info.size_low, 5u);
  EXPECT_EQ(info.attributes & kAttributeDirectory, 0u);
  EXPECT_EQ(wintest::read_file(path), "abcde");
}

// A folder opens only with backup semantics; both queries then see it.
TEST(WindowsOsTest, FolderHandleReportsTheFolder) {
  TempFolder folder;
  Os& os = windows_os();
  FileHandle dir(os);
  ASSERT_EQ(open_file(os, folder.path(), 0, kCreateOpenExisting,
                      kFlagBackupSemantics, dir),
            kErrorSuccess);

  FileInformation info;
  ASSERT_EQ(os.file_information(dir.get(), info), kErrorSuccess);
  EXPECT_NE(info.attributes & kAttributeDirectory, 0u);
  std::uint32_t attributes = 0;
  std::uint32_t tag = 0xFFFFFFFF;
  ASSERT_EQ(os.attribute_tag(dir.get(), attributes, tag), kErrorSuccess);
  EXPECT_NE(attributes & kAttributeDirectory, 0u);
  EXPECT_EQ(attributes & kAttributeReparsePoint, 0u);
  EXPECT_EQ(tag, 0u);
}

TEST(WindowsOsTest, FullPathNameResolvesAgainstTheCurrentFolder) {
  TempFolder folder;
  wchar_t saved[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));

  Os& os = windows_os();
  char16_t buffer[MAX_PATH];
  Win32Error error = 0xFFFFFFFF;
  const std::uint32_t length =
      os.full_path_name(u"x.txt", MAX_PATH, buffer, error);
  char16_t tiny[4];
  Win32Error tiny_error = 0xFFFFFFFF;
  const std::uint32_t needed = os.full_path_name(u"x.txt", 4, tiny, tiny_error);
  SetCurrentDirectoryW(saved);

  const std::wstring expected = folder.child(L"x.txt");
  EXPECT_EQ(error, kErrorSuccess);
  ASSERT_EQ(length, expected.size());
  EXPECT_EQ(wide(buffer), expected);
  EXPECT_EQ(tiny_error, kErrorSuccess);
  // Too small: the size needed, terminator included.
  EXPECT_EQ(needed, expected.size() + 1);
}

TEST(WindowsOsTest, EveryKnownFolderResolves) {
  Os& os = windows_os();
  for (const KnownFolder folder :
       {KnownFolder::profile, KnownFolder::desktop}) {
    SCOPED_TRACE(static_cast<int>(folder));
    char16_t* path = reinterpret_cast<char16_t*>(1);
    EXPECT_EQ(os.known_folder_path(folder, path), kSOk);
    ASSERT_NE(path, nullptr);
    EXPECT_GT(os.string_length(path), 3);
    EXPECT_EQ(path[1], u':');  // a drive path such as C:\users\...
    os.task_mem_free(path);
  }
}

// The Desktop that the results file goes to is the one the shell reports
// to every program of the user, and it lies inside the profile.
TEST(WindowsOsTest, DesktopIsTheShellsDesktopInsideTheProfile) {
  Os& os = windows_os();
  char16_t* profile = nullptr;
  char16_t* desktop = nullptr;
  ASSERT_EQ(os.known_folder_path(KnownFolder::profile, profile), kSOk);
  ASSERT_EQ(os.known_folder_path(KnownFolder::desktop, desktop), kSOk);
  const std::wstring profile_text = wide(profile);
  const std::wstring desktop_text = wide(desktop);
  os.task_mem_free(profile);
  os.task_mem_free(desktop);

  EXPECT_EQ(desktop_text, wintest::known_folder(FOLDERID_Desktop));
  EXPECT_EQ(desktop_text, profile_text + L"\\Desktop");
}

}  // namespace
}  // namespace quelp::os
