#include "search/user_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_volume.h"
#include "support/text_util.h"

namespace quelp {
namespace {

using os::KnownFolder;
using testing::FakeVolume;

// The two folders that decide anything, in the order they are checked.
const std::vector<KnownFolder> kQueried = {KnownFolder::profile,
                                           KnownFolder::desktop};

// A distinct path per folder, so that a record that mixes them up shows.
std::u16string path_for(KnownFolder folder) {
  return u"E:\\folder" +
         std::u16string(1,
                        static_cast<char16_t>(u'0' + static_cast<int>(folder)));
}

// Both ways the shell may fail: with a null string, or with one to free.
class LookupUserFolders : public ::testing::TestWithParam<bool> {
 protected:
  LookupUserFolders() {
    for (const KnownFolder folder : kQueried) {
      fs_.set_known_folder(folder, path_for(folder));
    }
    fs_.set_junk_on_known_folder_failure(GetParam());
  }

  void expect_everything_freed() const {
    EXPECT_EQ(fs_.outstanding_strings(), 0u);
    EXPECT_TRUE(fs_.misuse().empty()) << fs_.misuse().front();
  }

  FakeVolume fs_;
};

TEST_P(LookupUserFolders, QueriesTheProfileAndThenTheDesktopOnly) {
  const auto folders = lookup_user_folders(fs_);

  ASSERT_TRUE(folders.has_value());
  EXPECT_EQ(fs_.known_folder_queries(), kQueried);
  ASSERT_TRUE(folders->desktop().has_value());
  EXPECT_EQ(testing::utf8(*folders->desktop()),
            testing::utf8(path_for(KnownFolder::desktop)));
  expect_everything_freed();
}

TEST_P(LookupUserFolders, WithoutTheProfileYieldsNothingAndQueriesNothingElse) {
  fs_.set_known_folder_unavailable(KnownFolder::profile);

  EXPECT_FALSE(lookup_user_folders(fs_).has_value());
  EXPECT_EQ(fs_.known_folder_queries(),
            std::vector<KnownFolder>{KnownFolder::profile});
  expect_everything_freed();
}

TEST_P(LookupUserFolders, WithoutTheDesktopTheProfileIsEnough) {
  fs_.set_known_folder_unavailable(KnownFolder::desktop, testing::kHResultFail);

  const auto folders = lookup_user_folders(fs_);

  ASSERT_TRUE(folders.has_value());
  EXPECT_EQ(fs_.known_folder_queries(), kQueried);
  EXPECT_FALSE(folders->desktop().has_value());
  expect_everything_freed();
}

INSTANTIATE_TEST_SUITE_P(ShellFailures, LookupUserFolders, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "JunkOnFailure"
                                             : "NullOnFailure";
                         });

// The shell's text is taken unit for unit: no normalisation, unpaired
// surrogates and paths past MAX_PATH kept.
TEST(QueryKnownFolder, CopiesTheShellTextUnchanged) {
  const std::u16string texts[] = {
      u"C:\\Users\\tester\\Desktop",
      u"D:\\",
      u"\\\\server\\share\\Desk/top\\.\\..",
      u"C:\\Users\\t\xD800st\\Desk\xDC00",
      u"C:\\" + std::u16string(1000, u'\x3042'),
      u"",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(testing::utf8(text));
    FakeVolume fs;
    fs.set_known_folder(KnownFolder::desktop, text);

    const auto path = query_known_folder(fs, KnownFolder::desktop);

    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, text);
    EXPECT_EQ(fs.outstanding_strings(), 0u);
  }
}

TEST(QueryKnownFolder, AnyResultButSOkMeansUnavailable) {
  for (const bool junk : {false, true}) {
    for (const os::HResult result :
         {testing::kHResultFileNotFound, testing::kHResultFail,
          static_cast<os::HResult>(1) /* S_FALSE */}) {
      SCOPED_TRACE(::testing::Message()
                   << "junk " << junk << ", result 0x" << std::hex << result);
      FakeVolume fs;
      fs.set_junk_on_known_folder_failure(junk);
      fs.set_known_folder_unavailable(KnownFolder::desktop, result);

      EXPECT_FALSE(query_known_folder(fs, KnownFolder::desktop).has_value());
      EXPECT_EQ(fs.outstanding_strings(), 0u);
      EXPECT_TRUE(fs.misuse().empty());
    }
  }
}

}  // namespace
}  // namespace quelp
