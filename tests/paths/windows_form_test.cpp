#include "paths/windows_form.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_volume.h"
#include "support/text_util.h"

namespace quelp {
namespace {

using testing::FakeVolume;

std::u16string drive_path(std::size_t units) {
  std::u16string path = u"C:\\";
  while (path.size() < units) path += u'a';
  return path;
}

struct FormCase {
  std::u16string path;
  std::u16string form;
};

class WindowsForm : public ::testing::TestWithParam<FormCase> {};

// The same form on Windows 10 and 11, which differ in the device names
// GetFullPathNameW reads below a folder.
TEST_P(WindowsForm, KeepsShortAbsolutePathsAndExtendsTheRest) {
  for (const testing::WindowsVersion version : testing::kWindowsVersions) {
    SCOPED_TRACE(testing::name_of(version));
    FakeVolume fs;
    fs.set_windows_version(version);
    fs.set_current_folder(u"C:\\work");
    Path out;
    ASSERT_EQ(windows_form(fs, GetParam().path, out), os::kErrorSuccess);
    EXPECT_EQ(testing::utf8(out), testing::utf8(GetParam().form));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsForm,
    ::testing::Values(
        FormCase{u"", u""}, FormCase{drive_path(246), drive_path(246)},
        FormCase{drive_path(247), u"\\\\?\\" + drive_path(247)},
        FormCase{u"C:/data", u"C:/data"}, FormCase{u"C:", u"C:"},
        FormCase{u"\\\\srv\\sh\\x", u"\\\\srv\\sh\\x"},
        FormCase{u"\\\\srv\\sh\\" + std::u16string(300, u'x'),
                 u"\\\\?\\UNC\\srv\\sh\\" + std::u16string(300, u'x')},
        FormCase{u"\\\\?\\C:\\" + std::u16string(40000, u'x'),
                 u"\\\\?\\C:\\" + std::u16string(40000, u'x')},
        FormCase{u"\\??\\C:\\x", u"\\??\\C:\\x"},
        FormCase{u"data\\a", u"\\\\?\\C:\\work\\data\\a"},
        FormCase{u"..\\up", u"\\\\?\\C:\\up"},
        FormCase{u"\\rooted", u"\\\\?\\C:\\rooted"},
        FormCase{u"C:rel", u"\\\\?\\C:\\work\\rel"},
        // GetFullPathNameW's buffer grows until a long result fits.
        FormCase{u"C:rel\\" + std::u16string(1000, u'y'),
                 u"\\\\?\\C:\\work\\rel\\" + std::u16string(1000, u'y')}));

// Win32 strips trailing dots and spaces and turns device names into devices;
// such names must reach the file system as they are.
INSTANTIATE_TEST_SUITE_P(
    RewrittenNames, WindowsForm,
    ::testing::Values(
        FormCase{u"C:\\r\\trail.", u"\\\\?\\C:\\r\\trail."},
        FormCase{u"C:\\r\\trail ", u"\\\\?\\C:\\r\\trail "},
        FormCase{u"C:\\r\\...", u"\\\\?\\C:\\r\\..."},
        FormCase{u"C:/r/./x//../con", u"\\\\?\\C:\\r\\con"},
        FormCase{u"C:\\r\\nul.txt\\*", u"\\\\?\\C:\\r\\nul.txt\\*"},
        FormCase{u"C:\\r\\COM1.log", u"\\\\?\\C:\\r\\COM1.log"},
        FormCase{u"C:\\r\\con .txt", u"\\\\?\\C:\\r\\con .txt"},
        // No device to GetFullPathNameW, but reserved by the naming rules:
        // the \\?\ form names the same file.
        FormCase{u"C:\\r\\COM0", u"\\\\?\\C:\\r\\COM0"},
        FormCase{u"sub\\lpt\u00B9\\x", u"\\\\?\\C:\\work\\sub\\lpt\u00B9\\x"},
        FormCase{u"C:\\r\\nul", u"\\\\?\\C:\\r\\nul"},
        FormCase{u"C:\\r\\..\\dots.\\", u"\\\\?\\C:\\dots.\\"},
        FormCase{u"C:\\dots.\\..\\..", u"\\\\?\\C:\\"},
        FormCase{u"\\\\srv\\sh\\dots.\\a", u"\\\\?\\UNC\\srv\\sh\\dots.\\a"},
        // Relative: only the part in front of the name is made absolute.
        FormCase{u"trail.\\x", u"\\\\?\\C:\\work\\trail.\\x"},
        FormCase{u"sub\\..\\aux", u"\\\\?\\C:\\work\\aux"},
        FormCase{u"..\\trail.", u"\\\\?\\C:\\trail."},
        FormCase{u"C:prn", u"\\\\?\\C:\\work\\prn"},
        FormCase{u"\\lpt9", u"\\\\?\\C:\\lpt9"},
        // Names that only look alike keep every earlier rule.
        FormCase{u"C:\\r\\console", u"C:\\r\\console"},
        FormCase{u"C:\\r\\com10", u"C:\\r\\com10"},
        FormCase{u"C:\\r\\.hidden\\a.b", u"C:\\r\\.hidden\\a.b"},
        FormCase{u"C:\\r\\.", u"C:\\r\\."},
        FormCase{u"rel\\..", u"\\\\?\\C:\\work"}));

TEST(RewrittenNames, AnAbsolutePathNeedsNoGetFullPathName) {
  FakeVolume fs;
  fs.fail_full_path_name(os::kErrorNotEnoughMemory);
  Path out;
  EXPECT_EQ(windows_form(fs, u"C:\\r\\trail.", out), os::kErrorSuccess);
  EXPECT_EQ(windows_form(fs, u"trail.", out), os::kErrorNotEnoughMemory);
}

TEST(WindowsForm, FailsWithTheErrorOfGetFullPathName) {
  FakeVolume fs;
  fs.fail_full_path_name(os::kErrorNotEnoughMemory);
  Path out;
  EXPECT_EQ(windows_form(fs, u"relative", out), os::kErrorNotEnoughMemory);
  EXPECT_EQ(windows_form(fs, u"C:\\short", out), os::kErrorSuccess);
}

}  // namespace
}  // namespace quelp
