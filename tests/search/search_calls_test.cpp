// Every system call of one search of an empty folder, in order, with the
// reason it is made: the fixed price of a call. A call added here, or one
// made twice, shows up as a changed list; each that stays has a reason.
#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "search/search.h"
#include "support/fake_volume.h"

namespace quelp {
namespace {

using testing::CallKind;
using testing::FakeVolume;

struct ExpectedCall {
  CallKind kind;
  // The path the call names; for a handle call, the one the handle was
  // opened with. Without one, only the front of the path is checked.
  std::u16string_view path;
  bool path_is_prefix;
  const char* reason;
};

constexpr std::u16string_view kRoot = u"C:\\empty";
constexpr std::u16string_view kRootForm = u"\\\\?\\C:\\empty";
constexpr std::u16string_view kPattern = u"\\\\?\\C:\\empty\\*";

constexpr ExpectedCall kEmptySearch[] = {
    {CallKind::full_path_name, kRoot, false,
     "GetFullPathNameW: the root resolved once, so that the walk stays in "
     "the tree it resolved"},
    {CallKind::create_file, kRootForm, false,
     "CreateFileW: the root examined as itself (-1 unless a folder)"},
    {CallKind::file_information, kRootForm, false,
     "its attributes: a folder or not, a reparse point or not"},
    {CallKind::close_handle, kRootForm, false, "CloseHandle of the root"},
    {CallKind::known_folder_path, u"", false,
     "SHGetKnownFolderPath(Profile): -19 without it"},
    {CallKind::string_length, u"", false, "lstrlenW of the profile path"},
    {CallKind::task_mem_free, u"", false, "CoTaskMemFree of the shell's copy"},
    {CallKind::known_folder_path, u"", false,
     "SHGetKnownFolderPath(Desktop): -18 without it; the results file lies "
     "there"},
    {CallKind::string_length, u"", false, "lstrlenW of the Desktop path"},
    {CallKind::task_mem_free, u"", false, "CoTaskMemFree of the shell's copy"},
    {CallKind::create_file, testing::kTxt, false,
     "CreateFileW: the results file opened for appending (-20)"},
    {CallKind::file_type, testing::kTxt, false,
     "GetFileType: a pipe or a device is refused (-20)"},
    {CallKind::find_first, kPattern, false,
     "FindFirstFileExW: the root's listing (\".\")"},
    {CallKind::find_next, kPattern, false, "FindNextFileW: \"..\""},
    {CallKind::find_next, kPattern, false,
     "FindNextFileW: ERROR_NO_MORE_FILES, the end of the listing"},
    {CallKind::find_close, kPattern, false, "FindClose of the listing"},
    {CallKind::close_handle, testing::kTxt, false,
     "CloseHandle of the results file (nothing written, so the guard's "
     "handle was never opened)"},
};

std::string narrow(std::u16string_view text) {
  std::string out;
  for (const char16_t unit : text) {
    out += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return out;
}

std::string listing(const std::vector<testing::Call>& calls) {
  std::ostringstream out;
  for (const testing::Call& call : calls) {
    out << call.index << ": kind " << static_cast<int>(call.kind) << " "
        << narrow(call.path) << "\n";
  }
  return out.str();
}

TEST(SearchCalls, AnEmptyFolderCostsTheseCallsAndNoOther) {
  FakeVolume fs;
  fs.add_folder(kRoot);
  SearchArguments args;
  args.method = testing::kMethod;
  const std::u16string root(kRoot);
  args.root_dir = root.c_str();
  ASSERT_EQ(search(fs, args), 0);

  const std::vector<testing::Call>& calls = fs.calls();
  ASSERT_EQ(calls.size(), std::size(kEmptySearch)) << listing(calls);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const ExpectedCall& expected = kEmptySearch[i];
    SCOPED_TRACE(expected.reason);
    EXPECT_EQ(calls[i].kind, expected.kind) << "call " << i;
    const std::u16string_view path = calls[i].path;
    if (expected.path_is_prefix) {
      EXPECT_TRUE(path.starts_with(expected.path)) << narrow(path);
    } else if (!expected.path.empty()) {
      EXPECT_EQ(narrow(path), narrow(expected.path)) << "call " << i;
    }
  }
  EXPECT_EQ(fs.open_handles(), 0u);
}

}  // namespace
}  // namespace quelp
