// Trees that try to trap the walk on the fake volume: links that loop or
// lead nowhere, a very deep tree, paths at the NT limit, names Win32 would
// rewrite, and a folder that disappears while it is walked.
#include <gtest/gtest.h>

#include <string>

#include "quelp.h"
#include "reliability/sweep_support.h"

namespace quelp::reliability {
namespace {

using testing::FakeVolume;

class HostileTree : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(fs.outstanding_strings(), 0u);
    for (const std::string& misuse : fs.misuse()) ADD_FAILURE() << misuse;
  }
  std::int32_t run(const char16_t* root, std::int32_t min_mib = -1,
                   std::uint8_t dirs = 1) {
    SearchArguments args;
    args.method = kMethod;
    args.root_dir = root;
    args.min_size_mib = min_mib;
    args.include_dirs = dirs;
    return search(fs, args);
  }
  std::string lines() const {
    return fs.exists(kTxt) ? fs.content(kTxt) : std::string("<none>");
  }
  FakeVolume fs;
};

TEST_F(HostileTree, LinksToAnAncestorTheRootAndNowhereAreListedNotEntered) {
  fs.add_file(u"C:\\r\\a\\f.txt");
  fs.add_junction(u"C:\\r\\a\\up", u"C:\\r");
  fs.add_symlink(u"C:\\r\\a\\drive", u"C:\\", true);
  fs.add_symlink(u"C:\\r\\a\\nowhere", u"C:\\gone", true);
  fs.add_symlink(u"C:\\r\\a\\self", u"C:\\r\\a\\self", true);
  EXPECT_EQ(run(u"C:\\r"), 7);
  EXPECT_EQ(lines(),
            "r\tC:\\r\na\tC:\\r\\a\nf.txt\tC:\\r\\a\\f.txt\n"
            "up\tC:\\r\\a\\up\ndrive\tC:\\r\\a\\drive\n"
            "nowhere\tC:\\r\\a\\nowhere\nself\tC:\\r\\a\\self\n");
  // As roots: an ancestor link is entered once (itself, f.txt and the four
  // links below a), a loop and a dangling link are no folders.
  EXPECT_EQ(run(u"C:\\r\\a\\up", -1, 0), 6);
  EXPECT_EQ(run(u"C:\\r\\a\\self"), QUELP_STATUS_BAD_ROOT);
  EXPECT_EQ(run(u"C:\\r\\a\\nowhere"), QUELP_STATUS_BAD_ROOT);
}

TEST_F(HostileTree, FiveThousandLevelsAreWalkedToTheBottom) {
  std::u16string path = u"C:\\r";
  for (int level = 0; level < 5000; ++level) path += u"\\d";
  fs.add_file(path + u"\\bottom.txt", 2 << 20);
  EXPECT_EQ(run(u"C:\\r", 1, 0), 1);
  EXPECT_EQ(lines(), "bottom.txt\t" + std::string(path.begin(), path.end()) +
                         "\\bottom.txt\n");
}

TEST_F(HostileTree, PathsUpToTheNtLimitAreReachedAndLongerOnesSkipped) {
  // \\?\ and the path: at most 32,767 units; a listing adds "\*".
  std::u16string folder = u"C:\\r";
  while (folder.size() + 256 < 32767 - 4 - 2 - 40) {
    folder += u"\\" + std::u16string(255, u'n');
  }
  const std::u16string fits =
      folder + u"\\" + std::u16string(32767 - 4 - folder.size() - 1, u'f');
  ASSERT_EQ(fits.size() + 4, 32767u);
  fs.add_file(fits, 2 << 20);
  // One unit more: listed, but it cannot be examined.
  const std::u16string beyond =
      folder + u"\\" + std::u16string(fits.size() - folder.size(), u'b');
  fs.add_file(beyond, 2 << 20);
  EXPECT_EQ(run(u"C:\\r", 1, 0), 1);
  EXPECT_EQ(lines().size(),
            (fits.size() - folder.size() - 1) + 1 + fits.size() + 1);
}

// Windows 10 reads con, nul.txt or com1.log below a folder as devices and
// Windows 11 does not; found by the walk, each is the file itself on both.
TEST_F(HostileTree, NamesThatWin32RewritesAreReachedAsThemselves) {
  const std::u16string lone = std::u16string(u"lone") + char16_t(0xD800);
  fs.add_file(u"C:\\r\\trail.", 2 << 20);
  fs.add_file(u"C:\\r\\trail", 0);  // what "trail." would become
  fs.add_file(u"C:\\r\\space ", 2 << 20);
  fs.add_file(u"C:\\r\\con", 2 << 20);
  fs.add_file(u"C:\\r\\nul.txt", 2 << 20);
  fs.add_file(u"C:\\r\\com1.log", 2 << 20);
  fs.add_file(u"C:\\r\\COM0", 2 << 20);
  fs.add_file(u"C:\\r\\lpt\u00B9\\in.txt", 2 << 20);
  fs.add_file(u"C:\\r\\dots.\\inner.txt", 2 << 20);
  fs.add_file(u"C:\\r\\" + lone + u"\\x.txt", 2 << 20);
  for (const testing::WindowsVersion version : testing::kWindowsVersions) {
    SCOPED_TRACE(testing::name_of(version));
    fs.set_windows_version(version);
    if (fs.exists(kTxt)) fs.remove(kTxt);
    EXPECT_EQ(run(u"C:\\r", 1, 0), 9);
    EXPECT_EQ(lines(),
              "trail.\tC:\\r\\trail.\nspace \tC:\\r\\space \ncon\tC:\\r\\con\n"
              "nul.txt\tC:\\r\\nul.txt\ncom1.log\tC:\\r\\com1.log\n"
              "COM0\tC:\\r\\COM0\nin.txt\tC:\\r\\lpt\xC2\xB9\\in.txt\n"
              "inner.txt\tC:\\r\\dots.\\inner.txt\n"
              "x.txt\tC:\\r\\lone\xEF\xBF\xBD\\x.txt\n");
    // A root is a Win32 path: "dots." there names "dots", which is missing;
    // the \\?\ form names the folder itself.
    EXPECT_EQ(run(u"C:\\r\\dots.", 1, 0), QUELP_STATUS_BAD_ROOT);
    EXPECT_EQ(run(u"\\\\?\\C:\\r\\dots.", 1, 0), 1);
  }
}

// A root named like a device is what Windows opens for it: the device on
// Windows 10, the folder on Windows 11; its \\?\ form is the folder on both.
TEST_F(HostileTree, ARootNamedLikeADeviceIsWhatWindowsOpens) {
  fs.add_file(u"C:\\r\\lpt\u00B9\\in.txt", 2 << 20);
  fs.set_windows_version(testing::WindowsVersion::windows10);
  EXPECT_EQ(run(u"C:\\r\\lpt\u00B9", 1, 0), QUELP_STATUS_BAD_ROOT);
  EXPECT_EQ(run(u"\\\\?\\C:\\r\\lpt\u00B9", 1, 0), 1);
  fs.set_windows_version(testing::WindowsVersion::windows11);
  EXPECT_EQ(run(u"C:\\r\\lpt\u00B9", 1, 0), 1);
  EXPECT_EQ(run(u"\\\\?\\C:\\r\\lpt\u00B9", 1, 0), 1);
}

TEST_F(HostileTree, AFolderDeletedWhileItIsWalked) {
  fs.add_file(u"C:\\r\\a.txt");
  fs.add_file(u"C:\\r\\gone\\b.txt");
  fs.add_file(u"C:\\r\\gone\\deeper\\c.txt");
  fs.add_file(u"C:\\r\\z.txt");
  // Deleted right after the root's listing returned it: its own listing
  // finds nothing, and the walk goes on with its siblings.
  fs.node(u"C:\\r\\gone").vanishes_after_listing = true;
  EXPECT_EQ(run(u"C:\\r", -1, 0), 2);
  EXPECT_EQ(lines(), "a.txt\tC:\\r\\a.txt\nz.txt\tC:\\r\\z.txt\n");
}

}  // namespace
}  // namespace quelp::reliability
