#include "paths/examine.h"

#include <gtest/gtest.h>

#include "support/fake_volume.h"

namespace quelp {
namespace {

using testing::FakeVolume;
using testing::LinkOpen;

class Examine : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_TRUE(fs.misuse().empty());
  }
  FakeVolume fs;
};

TEST_F(Examine, ReportsAttributesSizeAndTag) {
  fs.add_file(u"C:\\f.bin", 0x1'0000'0005ULL);
  fs.add_folder(u"C:\\dir").size = 4096;
  const auto file = examine_path(fs, u"C:\\f.bin", Links::follow);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->size, 0x1'0000'0005ULL);
  EXPECT_FALSE(file->is_folder());
  const auto dir = examine_path(fs, u"C:\\dir", Links::not_followed);
  ASSERT_TRUE(dir.ok());
  EXPECT_TRUE(dir->is_folder());
  EXPECT_EQ(dir->size, 4096u);  // the folder's own size, nothing summed
}

TEST_F(Examine, ALinkIsItselfUnlessFollowed) {
  fs.add_folder(u"C:\\target");
  fs.add_symlink(u"C:\\link", u"C:\\target", true);
  fs.add_symlink(u"C:\\dangling", u"C:\\missing", false);
  const auto itself = examine_path(fs, u"C:\\link", Links::not_followed);
  ASSERT_TRUE(itself.ok());
  EXPECT_TRUE(itself->is_name_surrogate());
  EXPECT_EQ(itself->reparse_tag, os::kReparseTagSymlink);
  const auto target = examine_path(fs, u"C:\\link", Links::follow);
  ASSERT_TRUE(target.ok());
  EXPECT_TRUE(target->is_folder());

  EXPECT_TRUE(examine_path(fs, u"C:\\dangling", Links::not_followed).ok());
  EXPECT_FALSE(examine_path(fs, u"C:\\dangling", Links::follow).ok());
}

TEST_F(Examine, ARefusedOpenFallsBackToTheListingRecord) {
  fs.add_file(u"C:\\pagefile.sys", 777);
  fs.add_symlink(u"C:\\locked-link", u"C:\\pagefile.sys", false);
  for (const os::Win32Error refusal :
       {os::kErrorAccessDenied, os::kErrorSharingViolation}) {
    fs.fail_open(u"C:\\pagefile.sys", refusal);
    fs.fail_open(u"C:\\locked-link", refusal);
    const auto facts = examine_path(fs, u"C:\\pagefile.sys", Links::follow);
    ASSERT_TRUE(facts.ok()) << refusal;
    EXPECT_EQ(facts->size, 777u);
    // Following, a record that is itself a link says nothing of the target.
    const auto link = examine_path(fs, u"C:\\locked-link", Links::follow);
    EXPECT_EQ(link.error(), refusal);
    EXPECT_TRUE(examine_path(fs, u"C:\\locked-link", Links::not_followed).ok());
  }
  fs.fail_open(u"C:\\nothing", os::kErrorAccessDenied);
  EXPECT_EQ(examine_path(fs, u"C:\\nothing", Links::follow).error(),
            os::kErrorAccessDenied);
}

TEST_F(Examine, AnUnresolvableFileIsRetriedAsItself) {
  fs.add_file(u"C:\\odd", 5);
  fs.fail_open(u"C:\\odd", os::kErrorCantAccessFile, LinkOpen::followed);
  const auto odd = examine_path(fs, u"C:\\odd", Links::follow);
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ(odd->size, 5u);

  fs.add_folder(u"C:\\t");
  fs.add_symlink(u"C:\\odd-link", u"C:\\t", true);
  fs.fail_open(u"C:\\odd-link", os::kErrorCantAccessFile, LinkOpen::followed);
  EXPECT_EQ(examine_path(fs, u"C:\\odd-link", Links::follow).error(),
            os::kErrorCantAccessFile);
  // Without following there is nothing to retry.
  fs.fail_open(u"C:\\odd", os::kErrorCantAccessFile);
  EXPECT_EQ(examine_path(fs, u"C:\\odd", Links::not_followed).error(),
            os::kErrorCantAccessFile);
}

TEST_F(Examine, OtherFailuresPassThrough) {
  EXPECT_EQ(examine_path(fs, u"C:\\missing", Links::follow).error(),
            os::kErrorFileNotFound);
  fs.add_file(u"C:\\f");
  fs.fail_file_information(u"C:\\f", 1117);
  EXPECT_EQ(examine_path(fs, u"C:\\f", Links::follow).error(), 1117u);
  fs.add_symlink(u"C:\\l", u"C:\\f", false);
  fs.fail_attribute_tag(u"C:\\l", 1117);
  EXPECT_EQ(examine_path(fs, u"C:\\l", Links::not_followed).error(), 1117u);
}

}  // namespace
}  // namespace quelp
