#include "walk/dir_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "paths/path.h"
#include "support/fake_volume.h"
#include "support/text_util.h"
#include "support/walk_start.h"
#include "walk/walk_policy.h"

namespace quelp {
namespace {

using testing::FakeVolume;
using testing::utf8;

// One line per item: "depth path" for entries (the join of parent_dir and
// file_name, with "/L" for links), "depth error path" for error items.
std::vector<std::string> walk_all(FakeVolume& fs, PathView root,
                                  WalkPolicy policy = kSearchWalkPolicy) {
  std::vector<std::string> items;
  DirWalk walk = testing::start_walk(fs, root, policy);
  for (;;) {
    const WalkItem item = walk.next();
    // Nothing stays open between pulls.
    EXPECT_EQ(fs.open_handles(), 0u);
    if (std::holds_alternative<WalkEnd>(item)) break;
    if (const auto* error = std::get_if<WalkError>(&item)) {
      items.push_back(std::to_string(error->depth) + " error " +
                      utf8(error->path));
      continue;
    }
    const auto& entry = std::get<WalkEntry>(item);
    items.push_back(std::to_string(entry.depth()) + " " +
                    utf8(path_join(entry.parent_dir(), entry.file_name())) +
                    (entry.is_symlink() ? "/L" : ""));
  }
  // The end repeats.
  EXPECT_TRUE(std::holds_alternative<WalkEnd>(walk.next()));
  return items;
}

using Items = std::vector<std::string>;

TEST(DirWalk, DeliversAPreOrderInListingOrder) {
  FakeVolume fs;
  fs.add_file(u"C:\\root\\a.txt");
  fs.add_folder(u"C:\\root\\b\\b1");
  fs.add_file(u"C:\\root\\b\\b2.txt");
  fs.add_folder(u"C:\\root\\c");
  EXPECT_EQ(
      walk_all(fs, u"C:\\root"),
      (Items{"0 C:\\root", "1 C:\\root\\a.txt", "1 C:\\root\\b",
             "2 C:\\root\\b\\b1", "2 C:\\root\\b\\b2.txt", "1 C:\\root\\c"}));

  fs.set_listing_order(u"C:\\root", {u"c", u"b", u"a.txt"});
  EXPECT_EQ(walk_all(fs, u"C:\\root"),
            (Items{"0 C:\\root", "1 C:\\root\\c", "1 C:\\root\\b",
                   "2 C:\\root\\b\\b1", "2 C:\\root\\b\\b2.txt",
                   "1 C:\\root\\a.txt"}));
}

TEST(DirWalk, ReadsOneListingPerPullAndNoneBeforeTheFirst) {
  FakeVolume fs;
  fs.add_folder(u"C:\\root\\a\\x");
  fs.add_folder(u"C:\\root\\b");
  DirWalk walk = testing::start_walk(fs, u"C:\\root");
  EXPECT_EQ(fs.count(testing::CallKind::find_first), 0u);
  std::size_t listings = 0;
  while (!std::holds_alternative<WalkEnd>(walk.next())) {
    const std::size_t now = fs.count(testing::CallKind::find_first);
    EXPECT_LE(now - listings, 1u);
    listings = now;
  }
  EXPECT_EQ(listings, 4u);  // root, a, x, b
}

TEST(DirWalk, PrunesExcludedFoldersAndHiddenNamesBelowTheRoot) {
  FakeVolume fs;
  fs.add_file(u"C:\\r\\node_modules\\inside.js");
  fs.add_file(u"C:\\r\\AppData\\inside.txt");
  fs.add_file(u"C:\\r\\$RECYCLE.BIN\\gone");
  fs.add_file(u"C:\\r\\System Volume Information\\gone");
  fs.add_file(u"C:\\r\\sub\\node_modules");  // a file of that name stays
  fs.add_junction(u"C:\\r\\sub\\AppData", u"C:\\r\\sub");
  fs.add_file(u"C:\\r\\Node_Modules\\kept");
  fs.add_file(u"C:\\r\\$Recycle.Bin\\kept");
  fs.add_file(u"C:\\r\\appdata\\kept");
  fs.add_file(u"C:\\r\\.git\\config");
  fs.add_file(u"C:\\r\\.env");
  fs.add_file(u"C:\\r\\sub\\.hidden", 0, testing::kAttributeHidden);
  fs.add_file(u"C:\\r\\sub\\visible", 0,
              testing::kAttributeHidden | testing::kAttributeSystem);
  EXPECT_EQ(walk_all(fs, u"C:\\r"),
            (Items{"0 C:\\r", "1 C:\\r\\sub", "2 C:\\r\\sub\\node_modules",
                   "2 C:\\r\\sub\\AppData/L", "2 C:\\r\\sub\\visible",
                   "1 C:\\r\\Node_Modules", "2 C:\\r\\Node_Modules\\kept",
                   "1 C:\\r\\$Recycle.Bin", "2 C:\\r\\$Recycle.Bin\\kept",
                   "1 C:\\r\\appdata", "2 C:\\r\\appdata\\kept"}));
}

TEST(DirWalk, ThePolicyDecidesWhatIsHiddenAndWhatIsPruned) {
  FakeVolume fs;
  fs.add_file(u"C:\\r\\.env");
  fs.add_file(u"C:\\r\\node_modules\\a.js");
  fs.add_file(u"C:\\r\\build\\out");
  const std::string_view build[] = {"build"};
  EXPECT_EQ(walk_all(fs, u"C:\\r", WalkPolicy{}),
            (Items{"0 C:\\r", "1 C:\\r\\.env", "1 C:\\r\\node_modules",
                   "2 C:\\r\\node_modules\\a.js", "1 C:\\r\\build",
                   "2 C:\\r\\build\\out"}));
  EXPECT_EQ(walk_all(fs, u"C:\\r", WalkPolicy{true, build}),
            (Items{"0 C:\\r", "1 C:\\r\\node_modules",
                   "2 C:\\r\\node_modules\\a.js"}));
  EXPECT_EQ(walk_all(fs, u"C:\\r\\build", WalkPolicy{true, build}), Items{});
}

TEST(DirWalk, ADotNameThatIsNotWellFormedIsDelivered) {
  FakeVolume fs;
  const std::u16string odd = {u'.', char16_t(0xD800)};
  fs.add_file(u"C:\\r\\" + odd + u"\\child");
  const Items items = walk_all(fs, u"C:\\r");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2], "2 C:\\r\\.\xEF\xBF\xBD\\child");
}

class ExcludedRoot : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(ExcludedRoot, YieldsNothingAtAll) {
  FakeVolume fs;
  const std::u16string root = std::u16string(u"C:\\x\\") + GetParam();
  fs.add_file(root + u"\\file");
  EXPECT_EQ(walk_all(fs, root), Items{});
}

INSTANTIATE_TEST_SUITE_P(Names, ExcludedRoot,
                         ::testing::Values(u"node_modules", u"AppData",
                                           u"$RECYCLE.BIN",
                                           u"System Volume Information",
                                           u".git"));

TEST(DirWalk, ADotRootIsWalkedButItsDotChildrenAreNot) {
  FakeVolume fs;
  fs.add_file(u"C:\\.cache\\a");
  fs.add_file(u"C:\\.cache\\.b");
  EXPECT_EQ(walk_all(fs, u"C:\\.cache"),
            (Items{"0 C:\\.cache", "1 C:\\.cache\\a"}));
}

TEST(DirWalk, ALinkRootIsEnteredThroughItsJoinedPath) {
  FakeVolume fs;
  fs.add_file(u"C:\\target\\a.txt");
  fs.add_junction(u"C:\\u\\AppData", u"C:\\target");
  fs.add_symlink(u"C:\\u\\link\\", u"C:\\target", true);
  DirWalk walk = testing::start_walk(fs, u"C:\\u\\AppData\\");
  const auto root = std::get<WalkEntry>(walk.next());
  EXPECT_TRUE(root.is_symlink());
  EXPECT_TRUE(root.is_dir());
  const auto child = std::get<WalkEntry>(walk.next());
  EXPECT_EQ(child.parent_dir(), u"C:\\u\\AppData");
  EXPECT_EQ(child.file_name(), u"a.txt");
}

TEST(DirWalk, ALinkRootToAFileIsDeliveredButNotEntered) {
  FakeVolume fs;
  fs.add_file(u"C:\\f.txt");
  fs.add_symlink(u"C:\\l.txt", u"C:\\f.txt", false);
  EXPECT_EQ(walk_all(fs, u"C:\\l.txt"), Items{"0 C:\\l.txt/L"});
}

TEST(DirWalk, RootFailuresAreOneErrorItem) {
  FakeVolume fs;
  fs.add_symlink(u"C:\\dangling", u"C:\\nowhere", true);
  for (const PathView root :
       {PathView(u"C:\\missing"), PathView(u"C:\\dangling")}) {
    DirWalk walk = testing::start_walk(fs, root);
    const auto error = std::get<WalkError>(walk.next());
    EXPECT_EQ(error.depth, 0u);
    EXPECT_EQ(error.path, root);
    EXPECT_NE(error.code, 0u);
    EXPECT_TRUE(std::holds_alternative<WalkEnd>(walk.next()));
  }
}

TEST(DirWalk, RootSplitAndChildPaths) {
  FakeVolume fs;
  fs.add_file(u"C:\\data\\a");
  DirWalk walk = testing::start_walk(fs, u"C:\\data\\");
  const auto root = std::get<WalkEntry>(walk.next());
  EXPECT_EQ(root.parent_dir(), u"C:\\");
  EXPECT_EQ(root.file_name(), u"data");
  const auto child = std::get<WalkEntry>(walk.next());
  EXPECT_EQ(child.parent_dir(), u"C:\\data\\");
  EXPECT_EQ(path_join(child.parent_dir(), child.file_name()), u"C:\\data\\a");

  fs.add_file(u"D:\\top");
  EXPECT_EQ(walk_all(fs, u"D:\\"), (Items{"0 D:\\", "1 D:\\top"}));
}

TEST(DirWalk, RelativeRootsResolveAgainstTheCurrentFolder) {
  FakeVolume fs;
  fs.add_file(u"C:\\work\\data\\a");
  fs.set_current_folder(u"C:\\work\\data\\deeper");
  fs.add_folder(u"C:\\work\\data\\deeper");
  DirWalk walk = testing::start_walk(fs, u"..");
  const auto root = std::get<WalkEntry>(walk.next());
  EXPECT_EQ(root.parent_dir(), u"");
  EXPECT_EQ(root.file_name(), u"..");
  EXPECT_EQ(std::get<WalkEntry>(walk.next()).file_name(), u"a");
  EXPECT_EQ(std::get<WalkEntry>(walk.next()).file_name(), u"deeper");
}

TEST(DirWalk, UnreadableFoldersHaveNoChildrenButAnErrorItemWithTheirPath) {
  FakeVolume fs;
  fs.add_file(u"C:\\r\\locked\\secret");
  fs.add_file(u"C:\\r\\next");
  fs.fail_listing(u"C:\\r\\locked", os::kErrorAccessDenied);
  EXPECT_EQ(walk_all(fs, u"C:\\r"),
            (Items{"0 C:\\r", "1 C:\\r\\locked", "2 error C:\\r\\locked",
                   "1 C:\\r\\next"}));

  fs.fail_listing(u"C:\\r", os::kErrorAccessDenied);
  EXPECT_EQ(walk_all(fs, u"C:\\r"), (Items{"0 C:\\r", "1 error C:\\r"}));
}

// Each folder refills the listing that the folder before it at its depth
// used: a large one (past what a refill keeps, names over several blocks),
// then small, empty, unreadable and broken-off ones, each with its own
// items, names and path, while the listings above them stay as they were.
TEST(DirWalk, AFolderAtADepthKeepsNothingOfTheOneBefore) {
  FakeVolume fs;
  Items expected{"0 C:\\r"};
  const auto add = [&](const std::u16string& path, bool folder) {
    folder ? fs.add_folder(path) : fs.add_file(path);
  };
  const auto expect = [&](int depth, const std::u16string& path) {
    expected.push_back(std::to_string(depth) + " " + utf8(path));
  };
  add(u"C:\\r\\big", true);
  expect(1, u"C:\\r\\big");
  for (int i = 0; i < 5000; ++i) {
    std::u16string name(40, u'n');
    for (const char digit : std::to_string(10000 + i)) name += digit;
    add(u"C:\\r\\big\\" + name, false);
    expect(2, u"C:\\r\\big\\" + name);
  }
  add(u"C:\\r\\small\\x", false);
  add(u"C:\\r\\small\\y\\z", false);
  expect(1, u"C:\\r\\small");
  expect(2, u"C:\\r\\small\\x");
  expect(2, u"C:\\r\\small\\y");
  expect(3, u"C:\\r\\small\\y\\z");
  add(u"C:\\r\\t-empty", true);
  expect(1, u"C:\\r\\t-empty");
  add(u"C:\\r\\u-locked\\secret", false);
  fs.fail_listing(u"C:\\r\\u-locked", os::kErrorAccessDenied);
  expect(1, u"C:\\r\\u-locked");
  expected.push_back("2 error C:\\r\\u-locked");
  add(u"C:\\r\\v-broken\\1", false);
  add(u"C:\\r\\v-broken\\2", false);
  fs.fail_listing_after(u"C:\\r\\v-broken", 3, 59);
  expect(1, u"C:\\r\\v-broken");
  expect(2, u"C:\\r\\v-broken\\1");
  expected.push_back("2 error C:\\r\\v-broken");
  add(u"C:\\r\\w", false);
  expect(1, u"C:\\r\\w");
  EXPECT_EQ(walk_all(fs, u"C:\\r"), expected);
}

TEST(DirWalk, AnEnumerationFailureEndsItsListingWithAnErrorItem) {
  FakeVolume fs;
  fs.add_file(u"C:\\r\\sub\\1");
  fs.add_file(u"C:\\r\\sub\\2");
  fs.add_file(u"C:\\r\\sub\\3");
  fs.add_file(u"C:\\r\\after");
  // ".", ".." and "1" come back, then the listing breaks.
  fs.fail_listing_after(u"C:\\r\\sub", 3, os::kErrorUnexpectedNetwork);
  EXPECT_EQ(walk_all(fs, u"C:\\r"),
            (Items{"0 C:\\r", "1 C:\\r\\sub", "2 C:\\r\\sub\\1",
                   "2 error C:\\r\\sub", "1 C:\\r\\after"}));
}

TEST(DirWalk, AnEmptyRootIsOneItem) {
  FakeVolume fs;
  fs.add_folder(u"C:\\empty");
  EXPECT_EQ(walk_all(fs, u"C:\\empty"), Items{"0 C:\\empty"});
  fs.add_drive(u"E:");
  EXPECT_EQ(walk_all(fs, u"E:\\"), Items{"0 E:\\"});
}

TEST(DirWalk, LinksBelowTheRootAreNeverEntered) {
  FakeVolume fs;
  fs.add_folder(u"C:\\r\\sub");
  fs.add_junction(u"C:\\r\\sub\\up", u"C:\\r");
  fs.add_symlink(u"C:\\r\\sub\\drive", u"C:\\", true);
  fs.add_symlink(u"C:\\r\\sub\\nowhere", u"C:\\gone", true);
  // How Wine lists a Unix symlink to a folder: 0x410 without a tag.
  fs.add_reparse_point(u"C:\\r\\sub\\unix", 0, true);
  fs.add_file(u"C:\\r\\sub\\unix\\beyond");
  // A tagged reparse folder that is no link is an ordinary folder.
  fs.add_reparse_point(u"C:\\r\\cloud", 0x9000001A, true);
  fs.add_file(u"C:\\r\\cloud\\synced");
  EXPECT_EQ(walk_all(fs, u"C:\\r"),
            (Items{"0 C:\\r", "1 C:\\r\\sub", "2 C:\\r\\sub\\up/L",
                   "2 C:\\r\\sub\\drive/L", "2 C:\\r\\sub\\nowhere/L",
                   "2 C:\\r\\sub\\unix/L", "1 C:\\r\\cloud",
                   "2 C:\\r\\cloud\\synced"}));
}

TEST(DirWalk, LongPathsAreListedInFull) {
  FakeVolume fs;
  std::u16string deep = u"C:\\r";
  while (deep.size() < 1100) deep += u"\\" + std::u16string(40, u'd');
  fs.add_file(deep + u"\\leaf.txt");
  const Items items = walk_all(fs, u"C:\\r");
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back(),
            std::to_string(items.size() - 1) + " " + utf8(deep) + "\\leaf.txt");
}

TEST(DirWalk, AVeryDeepTreeDoesNotExhaustTheStack) {
  FakeVolume fs;
  std::u16string deep = u"C:\\r";
  for (int i = 0; i < 5000; ++i) deep += u"\\d";
  fs.add_folder(deep);
  DirWalk walk = testing::start_walk(fs, u"C:\\r");
  std::uint64_t deepest = 0;
  for (WalkItem item = walk.next(); !std::holds_alternative<WalkEnd>(item);
       item = walk.next()) {
    deepest = std::get<WalkEntry>(item).depth();
  }
  EXPECT_EQ(deepest, 5000u);
}

TEST(DirWalk, EntriesOfOneListingShareTheirParentPath) {
  FakeVolume fs;
  fs.add_file(u"C:\\r\\a");
  fs.add_file(u"C:\\r\\b");
  DirWalk walk = testing::start_walk(fs, u"C:\\r");
  (void)walk.next();
  const PathView first = std::get<WalkEntry>(walk.next()).parent_dir();
  const PathView second = std::get<WalkEntry>(walk.next()).parent_dir();
  EXPECT_EQ(first.data(), second.data());
}

// Folders of one depth share their listing's storage, so that a sibling's
// parent path can lie where the one before lay: the id tells them apart.
TEST(DirWalk, AFolderIdNamesOneListingOfOneFolder) {
  FakeVolume fs;
  for (const char16_t* path : {u"C:\\r\\a1\\x", u"C:\\r\\a1\\y",
                               u"C:\\r\\a2\\x", u"C:\\r\\a3\\z\\w"}) {
    fs.add_file(path);
  }
  std::map<std::uint64_t, std::u16string> parent_of_id;
  std::map<std::u16string, std::uint64_t> id_of_parent;
  DirWalk walk = testing::start_walk(fs, u"C:\\r");
  for (WalkItem item = walk.next(); !std::holds_alternative<WalkEnd>(item);
       item = walk.next()) {
    const auto& entry = std::get<WalkEntry>(item);
    if (entry.depth() == 0) continue;
    const std::u16string parent(entry.parent_dir());
    EXPECT_NE(entry.folder_id(), 0u);
    EXPECT_EQ(parent_of_id.try_emplace(entry.folder_id(), parent).first->second,
              parent);
    EXPECT_EQ(id_of_parent.try_emplace(parent, entry.folder_id()).first->second,
              entry.folder_id());
  }
  EXPECT_EQ(parent_of_id.size(), 5u);  // r, a1, a2, a3, z
}

TEST(DirWalk, ReleasingMidWalkLeavesNothingOpen) {
  FakeVolume fs;
  fs.add_file(u"C:\\r\\a\\b\\c");
  {
    DirWalk walk = testing::start_walk(fs, u"C:\\r");
    (void)walk.next();
    (void)walk.next();
    const std::size_t calls = fs.calls().size();
    walk = testing::start_walk(fs, u"C:\\r");
    EXPECT_GT(fs.calls().size(), calls);  // only the new root's examination
  }
  EXPECT_EQ(fs.open_handles(), 0u);
  EXPECT_TRUE(fs.misuse().empty());
}

TEST(WalkEntry, MetadataDescribesTheObjectItself) {
  FakeVolume fs;
  fs.add_file(u"C:\\r\\big", 5'000'000'000ULL);
  fs.add_symlink(u"C:\\r\\link", u"C:\\r\\big", false).size = 42;
  fs.add_file(u"C:\\r\\gone", 1).vanishes_after_listing = true;
  DirWalk walk = testing::start_walk(fs, u"C:\\r");
  (void)walk.next();
  const auto big = std::get<WalkEntry>(walk.next()).metadata();
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big->size, 5'000'000'000ULL);
  const auto link = std::get<WalkEntry>(walk.next()).metadata();
  ASSERT_TRUE(link.ok());
  EXPECT_EQ(link->size, 42u);
  EXPECT_TRUE(link->is_symlink());
  const auto gone = std::get<WalkEntry>(walk.next()).metadata();
  EXPECT_FALSE(gone.ok());
}

}  // namespace
}  // namespace quelp
