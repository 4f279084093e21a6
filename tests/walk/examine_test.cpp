#include "walk/examine.h"

#include <gtest/gtest.h>

#include "support/examine_cases.h"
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
  EXPECT_TRUE(itself->is_symlink());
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
  fs.fail_file_information(u"C:\\f", os::kErrorIoDevice);
  EXPECT_EQ(examine_path(fs, u"C:\\f", Links::follow).error(),
            os::kErrorIoDevice);
  fs.add_symlink(u"C:\\l", u"C:\\f", false);
  fs.fail_attribute_tag(u"C:\\l", os::kErrorIoDevice);
  EXPECT_EQ(examine_path(fs, u"C:\\l", Links::not_followed).error(),
            os::kErrorIoDevice);
}

// The path of one case of the shared table, made on the volume.
std::u16string make_case(FakeVolume& fs, const testing::ExamineCase& c) {
  const std::u16string base = u"C:\\cases\\";
  fs.add_folder(u"C:\\cases");
  switch (c.shape) {
    case testing::ExamineShape::file:
      fs.add_file(base + u"f", c.size, c.attributes);
      return base + u"f";
    case testing::ExamineShape::folder:
      fs.add_folder(base + u"d");
      return base + u"d";
    case testing::ExamineShape::held_unshared:
      fs.add_file(base + u"held", c.size).held_without_sharing = true;
      return base + u"held";
    case testing::ExamineShape::missing:
      return base + u"nothing";
    case testing::ExamineShape::missing_folder:
      return base + u"no\\such";
    case testing::ExamineShape::trailing_separator:
      fs.add_file(base + u"t", c.size);
      return base + u"t\\";
    case testing::ExamineShape::deep: {
      std::u16string path = base;
      while (path.size() < 300) path += u"0123456789\\";
      fs.add_file(path + u"f", c.size);
      return path + u"f";
    }
    case testing::ExamineShape::relative:
      fs.add_file(base + u"r", c.size);
      fs.set_current_folder(u"C:\\cases");
      return u"r";
  }
  return {};
}

class ExamineObject : public ::testing::TestWithParam<testing::ExamineCase> {};

// One query for what is no reparse point, the same facts or error as the
// open-and-query chain, and no handle left.
TEST_P(ExamineObject, GivesTheFactsOfTheOpenWithOneQuery) {
  FakeVolume fs;
  const std::u16string path = make_case(fs, GetParam());
  const auto chain = examine_path(fs, path, Links::not_followed);
  const std::size_t opens = fs.count(testing::CallKind::create_file);
  const auto quick = examine_object(fs, path);
  testing::expect_same_facts(quick, chain);
  EXPECT_EQ(fs.count(testing::CallKind::file_attributes), 1u);
  if (quick.ok()) {
    EXPECT_EQ(fs.count(testing::CallKind::create_file), opens);
  }
  EXPECT_EQ(fs.open_handles(), 0u);
  EXPECT_TRUE(fs.misuse().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ExamineObject,
                         ::testing::ValuesIn(testing::kExamineCases),
                         [](const auto& info) {
                           return std::string(info.param.label);
                         });

// What the one query cannot tell (a reparse point's tag) and every way it
// fails go through the open, so links, refusals and faults give what they
// gave before.
TEST_F(Examine, ObjectsTheQueryCannotDescribeTakeTheOpen) {
  fs.add_folder(u"C:\\t");
  fs.add_file(u"C:\\t\\f", 70);
  fs.add_symlink(u"C:\\file-link", u"C:\\t\\f", false);
  fs.add_symlink(u"C:\\folder-link", u"C:\\t", true);
  fs.add_symlink(u"C:\\dangling", u"C:\\gone", false);
  fs.add_junction(u"C:\\junction", u"C:\\t");
  fs.add_reparse_point(u"C:\\dedup", 0x80000013, false).size = 40;
  fs.add_file(u"C:\\pagefile.sys", 777);
  fs.fail_open(u"C:\\pagefile.sys", os::kErrorSharingViolation);
  fs.add_file(u"C:\\denied", 8);
  fs.fail_open(u"C:\\denied", os::kErrorAccessDenied);
  fs.add_file(u"C:\\flaky", 9);
  fs.fail_file_attributes(u"C:\\flaky", os::kErrorIoDevice);
  for (const char16_t* path :
       {u"C:\\file-link", u"C:\\folder-link", u"C:\\dangling", u"C:\\junction",
        u"C:\\dedup", u"C:\\pagefile.sys", u"C:\\denied", u"C:\\flaky"}) {
    const std::size_t opens = fs.count(testing::CallKind::create_file);
    const auto quick = examine_object(fs, path);
    EXPECT_GT(fs.count(testing::CallKind::create_file), opens);
    testing::expect_same_facts(quick,
                               examine_path(fs, path, Links::not_followed));
  }
  const auto link = examine_object(fs, u"C:\\file-link");
  ASSERT_TRUE(link.ok());
  EXPECT_EQ(link->reparse_tag, os::kReparseTagSymlink);
  EXPECT_EQ(examine_object(fs, u"C:\\flaky")->size, 9u);
}

}  // namespace
}  // namespace quelp
