// Pins the Windows behaviours of the fake volume that the search relies on.
#include "support/fake_volume.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quelp::testing {
namespace {

using os::FindData;
using os::RawHandle;
using os::Win32Error;

// Backup semantics let the open succeed on a folder; the reparse flag opens a link itself instead
// of its target.
constexpr std::uint32_t kNoFollow =
    os::kFlagBackupSemantics | os::kFlagOpenReparsePoint;

// What examine() learned about a path. After a failed open the other fields stay 0, and the link
// test compares them too. Its cases fill this by position, so the order of the fields matters.
struct Facts {
  Win32Error error = os::kErrorSuccess;
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  std::uint32_t tag = 0;
};

// One listing: `first` is the result of find_first, `end` the error that stopped find_next. When
// `first` is an error, the names are empty and `end` was not set.
struct Records {
  Win32Error first = os::kErrorSuccess;
  std::vector<std::u16string> names;
  Win32Error end = os::kErrorSuccess;
};

// Gives a test one volume and the calls that tests repeat on it. examine and read release their
// handles before they return; open_results leaves its handle to the caller, who must close it,
// since TearDown fails a test that leaves one open.
class FakeVolumeTest : public ::testing::Test {
 protected:
  // An open as examining a path does it, then both queries and the close.
  Facts examine(std::u16string_view path, bool follow = true) {
    const std::u16string text(path);
    RawHandle handle;
    Facts facts;
    facts.error = volume_.create_file(
        text.c_str(), 0, os::kShareAll, os::kCreateOpenExisting,
        follow ? os::kFlagBackupSemantics : kNoFollow, handle);
    if (facts.error != os::kErrorSuccess) {
      EXPECT_FALSE(handle.valid());
      return facts;
    }
    os::FileInformation info;
    EXPECT_EQ(volume_.file_information(handle, info), os::kErrorSuccess);
    std::uint32_t tag_attributes = 0;
    EXPECT_EQ(volume_.attribute_tag(handle, tag_attributes, facts.tag),
              os::kErrorSuccess);
    EXPECT_EQ(tag_attributes, info.attributes);
    volume_.close_handle(handle);
    facts.attributes = info.attributes;
    facts.size = os::combined_size(info.size_high, info.size_low);
    return facts;
  }

  Win32Error open_results(std::u16string_view path, RawHandle& handle) {
    const std::u16string text(path);
    return volume_.create_file(text.c_str(), os::kAccessAppendOnly,
                               os::kShareAll, os::kCreateOpenAlways, 0, handle);
  }

  Records read(std::u16string_view pattern) {
    const std::u16string text(pattern);
    Records records;
    FindData data;
    RawHandle find;
    records.first = volume_.find_first(text.c_str(), data, find);
    if (records.first != os::kErrorSuccess) {
      EXPECT_FALSE(find.valid());
      return records;
    }
    // find_first has already filled `data`, so a name is stored before the next is asked for. The
    // condition keeps the last result in `end`, normally kErrorNoMoreFiles, so that a listing cut
    // short by a fault can be told from a finished one.
    do {
      records.names.emplace_back(data.file_name);
    } while ((records.end = volume_.find_next(find, data)) ==
             os::kErrorSuccess);
    volume_.find_close(find);
    return records;
  }

  std::u16string full_path(std::u16string_view path) {
    const std::u16string text(path);
    std::u16string buffer(600, u'\0');
    Win32Error error = os::kErrorSuccess;
    const std::uint32_t length = volume_.full_path_name(
        text.c_str(), static_cast<std::uint32_t>(buffer.size()), buffer.data(),
        error);
    EXPECT_EQ(error, os::kErrorSuccess);
    buffer.resize(length);
    return buffer;
  }

  // Runs after each test on volume_ alone: volumes a test makes for itself are not covered and
  // need their own checks.
  void TearDown() override {
    EXPECT_EQ(volume_.open_handles(), 0u);
    EXPECT_EQ(volume_.outstanding_strings(), 0u);
    EXPECT_TRUE(volume_.misuse().empty())
        << volume_.misuse().size()
        << " misuse, first: " << volume_.misuse().front();
  }

  FakeVolume volume_;
};

// The path forms of the seam contract (tests/os/seam_contract.cpp) that a
// scratch folder under Wine cannot hold: network shares, and a name with an
// unpaired surrogate, which Wine cannot create.
TEST_F(FakeVolumeTest, PathFormsReachTheirObjectOrFailAsWindowsDoes) {
  volume_.add_file(u"C:\\data\\a.txt", 1);
  volume_.add_file(u"\\\\server\\share\\f.txt", 2);
  volume_.add_file(u"C:\\data\\\xD800.txt", 4);  // unpaired surrogate
  struct Case {
    std::u16string path;
    Win32Error error;
    std::uint64_t size;
  };
  const Case cases[] = {
      {u"\\\\server\\share\\f.txt", 0, 2},
      {u"//server/share/f.txt", 0, 2},
      {u"\\\\?\\UNC\\server\\share\\f.txt", 0, 2},
      {u"C:\\data\\\xD800.txt", 0, 4},
      {u"\\\\?\\C:/data/a.txt", os::kErrorFileNotFound, 0},  // no device
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.path));
    const Facts facts = examine(c.path);
    EXPECT_EQ(facts.error, c.error);
    EXPECT_EQ(facts.size, c.size);
  }
}

// C:\ + a 200-unit folder + a file name, `units` long in all.
std::u16string path_of_length(std::size_t units) {
  // 3 + 200 + 1 = 204 units, the offset at which the test cuts out the file name. `units` must be
  // at least 204, because the unsigned subtraction below would wrap.
  const std::u16string folder = u"C:\\" + std::u16string(200, u'd') + u"\\";
  return folder + std::u16string(units - folder.size(), u'f');
}

TEST_F(FakeVolumeTest, PlainPathsEndAtMaxPathExtendedOnesDoNot) {
  const std::u16string longest = path_of_length(259);
  const std::u16string too_long = path_of_length(260);
  volume_.add_file(longest, 1);
  volume_.add_file(too_long, 2);
  EXPECT_EQ(examine(longest).size, 1u);
  EXPECT_EQ(examine(too_long).error, os::kErrorPathNotFound);
  EXPECT_EQ(read(too_long).first, os::kErrorFilenameExcedRange);
  EXPECT_EQ(examine(u"\\\\?\\" + too_long).size, 2u);
  EXPECT_EQ(read(u"\\\\?\\" + too_long).names,
            std::vector<std::u16string>{too_long.substr(204)});
  // The limit applies to the full path, not to what the caller wrote.
  volume_.set_current_folder(too_long.substr(0, 203));
  // The current folder is 203 units long and the name 56, which with the backslash makes 260
  // again: too long to open, though full_path_name still resolves it.
  EXPECT_EQ(examine(too_long.substr(204)).error, os::kErrorPathNotFound);
  EXPECT_EQ(full_path(too_long.substr(204)), too_long);

  // From 2 units, 160 steps of 201 reach 32'162, or 32'166 with the prefix. Another 801 make
  // 32'967, beyond the 32'767 units that end extended paths, and the error is then about the
  // length, not about a missing object.
  std::u16string deep = u"C:";
  while (deep.size() < 32000) deep += u"\\" + std::u16string(200, u'n');
  volume_.add_file(deep, 3);
  EXPECT_EQ(examine(u"\\\\?\\" + deep).size, 3u);
  EXPECT_EQ(
      examine(u"\\\\?\\" + deep + u"\\" + std::u16string(800, u'x')).error,
      os::kErrorFilenameExcedRange);
}

TEST_F(FakeVolumeTest, FullPathNameResolvesAgainstTheCurrentFolder) {
  // Two levels deep, so of four .. in a row two have nothing left to remove and the path stops at
  // C:\. C:x.txt starts at this folder, as C: is the current drive, while D: has none and starts
  // at its root.
  volume_.set_current_folder(u"C:\\data\\sub");
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"a.txt", u"C:\\data\\sub\\a.txt"},
      {u"..\\b.txt", u"C:\\data\\b.txt"},
      {u"..\\..\\..\\..\\up.txt", u"C:\\up.txt"},
      {u"C:x.txt", u"C:\\data\\sub\\x.txt"},
      {u"D:y.txt", u"D:\\y.txt"},
      {u"\\top.txt", u"C:\\top.txt"},
      {u".", u"C:\\data\\sub"},
      {u"C:\\data\\sub\\", u"C:\\data\\sub\\"},
      {u"C:/data/./x/../y", u"C:\\data\\y"},
      {u"C:\\data\\name. . ", u"C:\\data\\name"},
      {u"\\\\server\\share\\..\\x", u"\\\\server\\share\\x"},
      {u"\\\\?\\C:\\a\\..\\b/", u"\\\\?\\C:\\a\\..\\b/"},
  };
  for (const auto& [path, full] : cases) {
    EXPECT_EQ(full_path(path), full) << printable(path);
  }
  volume_.add_file(u"C:\\data\\sub\\a.txt", 5);
  volume_.add_file(u"C:\\data\\b.txt", 6);
  EXPECT_EQ(examine(u"a.txt").size, 5u);
  EXPECT_EQ(examine(u"..\\b.txt").size, 6u);
  EXPECT_EQ(examine(u"C:..\\b.txt").size, 6u);
}

TEST_F(FakeVolumeTest, FullPathNameFollowsTheCapacityProtocol) {
  const std::u16string path = u"C:/x/../data";  // C:\data, 7 units
  char16_t buffer[16] = {u'#'};
  Win32Error error = os::kErrorSuccess;
  // Seven units and a null need 8. Capacity 7 is too small, so the needed size comes back and the
  // buffer keeps its #; capacity 8 suffices, and the result 7 leaves the null out. A caller must
  // therefore compare the result with its capacity to know which of the two it got.
  EXPECT_EQ(volume_.full_path_name(path.c_str(), 7, buffer, error), 8u);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(volume_.full_path_name(path.c_str(), 8, buffer, error), 7u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\data");
  EXPECT_EQ(error, os::kErrorSuccess);

  volume_.fail_full_path_name(os::kErrorNotEnoughMemory);
  EXPECT_EQ(volume_.full_path_name(path.c_str(), 16, buffer, error), 0u);
  EXPECT_EQ(error, os::kErrorNotEnoughMemory);
}

TEST_F(FakeVolumeTest, LinksAreFollowedInTheMiddleAndAtTheEndOnRequest) {
  volume_.add_file(u"C:\\data\\real\\f.txt", 7);
  volume_.add_junction(u"C:\\data\\j", u"\\??\\C:\\data\\real");
  volume_.add_symlink(u"C:\\data\\dirlink", u"real", true);
  // The link's own size, 42, differs from the target's 7, so the reported size tells which one was
  // opened.
  volume_.add_symlink(u"C:\\data\\filelink", u"C:\\data\\real\\f.txt", false)
      .size = 42;
  volume_.add_symlink(u"C:\\data\\dangling", u"C:\\data\\nothing", false);
  // The two point at each other, so following either has no end and fails with
  // kErrorCantResolveFilename. The junctions up and root also lead back into their own tree, but a
  // path through them ends, as each use takes one name from it.
  volume_.add_symlink(u"C:\\data\\loop1", u"C:\\data\\loop2", false);
  volume_.add_symlink(u"C:\\data\\loop2", u"C:\\data\\loop1", false);
  volume_.add_junction(u"C:\\data\\up", u"C:\\data");
  volume_.add_junction(u"C:\\data\\root", u"C:\\");
  constexpr std::uint32_t kFile = os::kAttributeArchive;
  constexpr std::uint32_t kFileLink = kFile | os::kAttributeReparsePoint;
  constexpr std::uint32_t kJunction =
      os::kAttributeDirectory | os::kAttributeReparsePoint;
  struct Case {
    std::u16string path;
    bool follow;
    Facts facts;
  };
  // `follow` concerns the last name alone; links before it are followed either way. A dangling
  // link can be opened as itself, gives kErrorFileNotFound when followed, and kErrorPathNotFound
  // when it stands in the middle.
  const Case cases[] = {
      {u"C:\\data\\j\\f.txt", true, {0, kFile, 7, 0}},
      {u"C:\\data\\j\\f.txt", false, {0, kFile, 7, 0}},
      {u"C:\\data\\dirlink\\f.txt", false, {0, kFile, 7, 0}},
      {u"C:\\data\\up\\up\\up\\real\\f.txt", false, {0, kFile, 7, 0}},
      {u"C:\\data\\root\\data\\real\\f.txt", false, {0, kFile, 7, 0}},
      {u"C:\\data\\filelink", true, {0, kFile, 7, 0}},
      {u"C:\\data\\filelink",
       false,
       {0, kFileLink, 42, os::kReparseTagSymlink}},
      {u"C:\\data\\j", true, {0, os::kAttributeDirectory, 0, 0}},
      {u"C:\\data\\j", false, {0, kJunction, 0, os::kReparseTagMountPoint}},
      {u"C:\\data\\dangling", false, {0, kFileLink, 0, os::kReparseTagSymlink}},
      {u"C:\\data\\dangling", true, {os::kErrorFileNotFound, 0, 0, 0}},
      {u"C:\\data\\dangling\\x", false, {os::kErrorPathNotFound, 0, 0, 0}},
      {u"C:\\data\\loop1", true, {kErrorCantResolveFilename, 0, 0, 0}},
      {u"C:\\data\\loop1", false, {0, kFileLink, 0, os::kReparseTagSymlink}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.path) + (c.follow ? " followed" : " itself"));
    const Facts facts = examine(c.path, c.follow);
    EXPECT_EQ(facts.error, c.facts.error);
    EXPECT_EQ(facts.attributes, c.facts.attributes);
    EXPECT_EQ(facts.size, c.facts.size);
    EXPECT_EQ(facts.tag, c.facts.tag);
  }
}

TEST_F(FakeVolumeTest, ExactFindDescribesTheLinkAndPatternsListItsTarget) {
  volume_.add_file(u"C:\\data\\real\\f.txt");
  volume_.add_junction(u"C:\\data\\j", u"C:\\data\\real");
  volume_.add_symlink(u"C:\\data\\dangling", u"C:\\nothing", true);
  FindData data;
  RawHandle find;
  // Without a wildcard the record describes the link itself, with its tag; below, \* after the
  // same name lists the folder it leads to.
  ASSERT_EQ(volume_.find_first(u"C:\\data\\j", data, find), os::kErrorSuccess);
  volume_.find_close(find);
  EXPECT_EQ(std::u16string(data.file_name), u"j");
  EXPECT_EQ(data.attributes,
            os::kAttributeDirectory | os::kAttributeReparsePoint);
  EXPECT_EQ(data.reparse_tag, os::kReparseTagMountPoint);

  EXPECT_EQ(read(u"C:\\data\\j\\*").names,
            (std::vector<std::u16string>{u".", u"..", u"f.txt"}));
  // Three failures a caller can tell apart: a link to nothing is a missing path, a file is no
  // folder to list, and a pattern that ends in a backslash names no entry.
  EXPECT_EQ(read(u"C:\\data\\dangling\\*").first, os::kErrorPathNotFound);
  EXPECT_EQ(read(u"C:\\data\\real\\f.txt\\*").first, kErrorDirectory);
  EXPECT_EQ(read(u"C:\\data\\").first, os::kErrorFileNotFound);
  EXPECT_EQ(read(u"C:\\").first, os::kErrorFileNotFound);
}

TEST_F(FakeVolumeTest, ListingsKeepTheirOrderWithDotsBelowTheRootOnly) {
  volume_.add_file(u"C:\\data\\a.txt");
  volume_.add_folder(u"C:\\data\\b");
  volume_.add_file(u"C:\\data\\c");
  volume_.add_folder(u"C:\\data\\empty");
  volume_.add_file(u"D:\\only");
  volume_.add_drive(u"E:");
  using Names = std::vector<std::u16string>;
  // A folder below the root lists . and .. first, so an empty one still gives two records. A drive
  // root has neither, which is why the empty drive E: fails at find_first with kErrorFileNotFound
  // rather than giving an empty listing.
  const Records data = read(u"C:\\data\\*");
  EXPECT_EQ(data.names, (Names{u".", u"..", u"a.txt", u"b", u"c", u"empty"}));
  EXPECT_EQ(data.end, os::kErrorNoMoreFiles);
  volume_.set_listing_order(u"C:\\data", {u"empty", u"c", u"b", u"a.txt"});
  EXPECT_EQ(read(u"\\\\?\\C:\\data\\*").names,
            (Names{u".", u"..", u"empty", u"c", u"b", u"a.txt"}));
  EXPECT_EQ(read(u"C:\\data\\empty\\*").names, (Names{u".", u".."}));
  EXPECT_EQ(read(u"C:\\data\\*.txt").names, Names{u"a.txt"});
  EXPECT_EQ(read(u"D:\\*").names, Names{u"only"});
  EXPECT_EQ(read(u"E:\\*").first, os::kErrorFileNotFound);

  FindData dot;
  RawHandle find;
  ASSERT_EQ(volume_.find_first(u"C:\\data\\b\\*", dot, find),
            os::kErrorSuccess);
  EXPECT_EQ(dot.attributes, os::kAttributeDirectory);
  EXPECT_EQ(volume_.find_next(find, dot), os::kErrorSuccess);
  // Asking again after the end gives the same answer, and the handle stays open until find_close.
  EXPECT_EQ(volume_.find_next(find, dot), os::kErrorNoMoreFiles);
  EXPECT_EQ(volume_.find_next(find, dot), os::kErrorNoMoreFiles);
  volume_.find_close(find);
}

TEST_F(FakeVolumeTest, ListingFaultsFailWhereWindowsFails) {
  volume_.add_file(u"C:\\data\\a.txt");
  volume_.add_file(u"C:\\data\\b.txt").vanishes_after_listing = true;
  volume_.add_file(u"C:\\data\\c.txt");
  volume_.add_folder(u"C:\\locked");
  volume_.fail_listing(u"C:\\locked", os::kErrorAccessDenied);
  EXPECT_EQ(read(u"\\\\?\\C:\\locked\\*").first, os::kErrorAccessDenied);

  // The vanished entry was listed, and is gone once the listing closed.
  EXPECT_EQ(examine(u"C:\\data\\b.txt").error, os::kErrorSuccess);
  EXPECT_EQ(read(u"C:\\data\\*").names.size(), 5u);
  EXPECT_EQ(examine(u"C:\\data\\b.txt").error, os::kErrorFileNotFound);

  // Three records come through, the two dots among them, and the request for the fourth fails. The
  // names read so far are kept, and `end` alone shows that the listing is incomplete.
  volume_.fail_listing_after(u"C:\\data", 3, os::kErrorUnexpectedNetwork);
  const Records broken = read(u"C:\\data\\*");
  EXPECT_EQ(broken.names, (std::vector<std::u16string>{u".", u"..", u"a.txt"}));
  EXPECT_EQ(broken.end, os::kErrorUnexpectedNetwork);
}

TEST_F(FakeVolumeTest, TheResultsFileOpenCreatesOrRefusesAsWindowsDoes) {
  struct Case {
    const char* name;
    std::function<void(FakeVolume&)> setup;
    std::u16string path;
    Win32Error error;
    bool exists_after;
  };
  // Opening keeps what a file holds and creates a missing file, but no missing folder. The folder
  // and the read-only file refuse with the same error, so the caller cannot tell them apart by it.
  const Case cases[] = {
      {"missing", [](FakeVolume&) {}, std::u16string(kTxt), 0, true},
      {"existing",
       [](FakeVolume& v) { v.add_file_with_content(kTxt, "old\n"); },
       std::u16string(kTxt), 0, true},
      {"folder", [](FakeVolume& v) { v.add_folder(kTxt); },
       std::u16string(kTxt), os::kErrorAccessDenied, true},
      {"read-only",
       [](FakeVolume& v) {
         v.add_file_with_content(kTxt, "old\n", os::kAttributeReadOnly);
       },
       std::u16string(kTxt), os::kErrorAccessDenied, true},
      {"held without sharing",
       [](FakeVolume& v) {
         v.add_file_with_content(kTxt, "old\n").held_without_sharing = true;
       },
       std::u16string(kTxt), os::kErrorSharingViolation, true},
      {"no parent", [](FakeVolume&) {},
       u"C:\\Users\\tester\\Gone\\results_search.txt", os::kErrorPathNotFound,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeVolume volume;
    c.setup(volume);
    // An absent file counts as empty here, so the check below also requires a newly created one to
    // hold nothing.
    const std::string before =
        volume.exists(c.path) ? volume.content(c.path) : "";
    RawHandle handle;
    const std::u16string path = c.path;
    EXPECT_EQ(
        volume.create_file(path.c_str(), os::kAccessAppendOnly, os::kShareAll,
                           os::kCreateOpenAlways, 0, handle),
        c.error);
    EXPECT_EQ(handle.valid(), c.error == os::kErrorSuccess);
    if (handle.valid()) volume.close_handle(handle);
    ASSERT_EQ(volume.exists(c.path), c.exists_after);
    // An open without data access ignores sharing, as on Windows.
    if (c.exists_after) {
      EXPECT_EQ(volume.content(c.path), before);
      ASSERT_EQ(volume.create_file(path.c_str(), 0, os::kShareAll,
                                   os::kCreateOpenExisting,
                                   os::kFlagBackupSemantics, handle),
                os::kErrorSuccess);
      volume.close_handle(handle);
    }
    EXPECT_EQ(volume.open_handles(), 0u);
  }
  RawHandle created;
  ASSERT_EQ(open_results(kTxt, created), os::kErrorSuccess);
  volume_.close_handle(created);
  EXPECT_EQ(volume_.node(kTxt).attributes, os::kAttributeArchive);
}

TEST_F(FakeVolumeTest, WritesAppendAndAreRecordedInOrder) {
  volume_.add_file_with_content(kTxt, "old|");
  // Writes are counted from 0: the second takes 2 bytes at most, the third none, the fourth fails,
  // and the first and fifth are untouched.
  volume_.limit_write(1, 2);
  volume_.limit_write(2, 0);
  volume_.fail_write(3, os::kErrorDiskFull);
  RawHandle file;
  ASSERT_EQ(open_results(kTxt, file), os::kErrorSuccess);
  struct Step {
    std::string data;
    Win32Error error;
    std::uint32_t written;
  };
  const Step steps[] = {
      {"abc", 0, 3},
      {"defg", 0, 2},  // short write
      {"xyz", 0, 0},   // success with nothing written
      {"lost", os::kErrorDiskFull, 0},
      {"h", 0, 1},
  };
  for (const Step& step : steps) {
    // A value no step expects, so a call that left `written` unset would show, the failing one
    // included.
    std::uint32_t written = 99;
    EXPECT_EQ(volume_.write_file(file, step.data.data(),
                                 static_cast<std::uint32_t>(step.data.size()),
                                 written),
              step.error);
    EXPECT_EQ(written, step.written);
  }
  volume_.close_handle(file);
  // old| and the accepted parts abc, de and h: 4 + 3 + 2 + 1 = 10 bytes. The rest of a short write
  // is lost unless the caller offers it again.
  EXPECT_EQ(volume_.content(kTxt), "old|abcdeh");
  EXPECT_EQ(volume_.node(kTxt).size, 10u);
  ASSERT_EQ(volume_.writes().size(), std::size(steps));
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const WriteRecord& record = volume_.writes()[i];
    EXPECT_EQ(record.path, kTxt);
    EXPECT_EQ(record.data, steps[i].data);
    EXPECT_EQ(record.requested, steps[i].data.size());
    EXPECT_EQ(record.written, steps[i].written);
    EXPECT_EQ(record.error, steps[i].error);
  }

  // A handle opened for examining cannot write.
  const std::u16string path(kTxt);
  ASSERT_EQ(volume_.create_file(path.c_str(), 0, os::kShareAll,
                                os::kCreateOpenExisting, 0, file),
            os::kErrorSuccess);
  std::uint32_t written = 0;
  EXPECT_EQ(volume_.write_file(file, "x", 1, written), os::kErrorAccessDenied);
  volume_.close_handle(file);
}

TEST_F(FakeVolumeTest, HandleMisuseIsReportedOncePerMistake) {
  volume_.add_file(u"C:\\a.txt");
  // Each entry makes one mistake: closing twice, using a closed handle, closing a find handle with
  // the file call, closing an unknown handle or freeing twice. In the third, the wrong close does
  // not release the handle, so the find_close after it is correct and the count stays at 1.
  const std::function<void(FakeVolume&)> mistakes[] = {
      [](FakeVolume& v) {
        RawHandle h;
        v.create_file(u"C:\\a.txt", 0, 7, 3, os::kFlagBackupSemantics, h);
        v.close_handle(h);
        v.close_handle(h);
      },
      [](FakeVolume& v) {
        RawHandle h;
        v.create_file(u"C:\\a.txt", 0, 7, 3, os::kFlagBackupSemantics, h);
        v.close_handle(h);
        os::FileInformation info;
        EXPECT_EQ(v.file_information(h, info), os::kErrorInvalidHandle);
      },
      [](FakeVolume& v) {
        FindData data;
        RawHandle f;
        v.find_first(u"C:\\*", data, f);
        v.close_handle(f);
        v.find_close(f);
      },
      [](FakeVolume& v) {
        FindData data;
        RawHandle f;
        v.find_first(u"C:\\*", data, f);
        v.find_close(f);
        EXPECT_EQ(v.find_next(f, data), os::kErrorInvalidHandle);
      },
      [](FakeVolume& v) { v.close_handle(RawHandle{0x7777}); },
      [](FakeVolume& v) {
        char16_t* path = nullptr;
        v.known_folder_path(os::KnownFolder::desktop, path);
        v.task_mem_free(path);
        v.task_mem_free(path);
      },
  };
  for (std::size_t i = 0; i < std::size(mistakes); ++i) {
    // The mistakes need volumes of their own, because TearDown accepts no misuse on volume_.
    FakeVolume volume;
    volume.add_file(u"C:\\a.txt");
    mistakes[i](volume);
    EXPECT_EQ(volume.misuse().size(), 1u) << "mistake " << i;
    EXPECT_EQ(volume.open_handles(), 0u) << "mistake " << i;
  }

  RawHandle file;
  FindData data;
  RawHandle find;
  ASSERT_EQ(volume_.create_file(u"C:\\a.txt", 0, 7, 3, os::kFlagBackupSemantics,
                                file),
            os::kErrorSuccess);
  ASSERT_EQ(volume_.find_first(u"C:\\*", data, find), os::kErrorSuccess);
  EXPECT_EQ(volume_.open_file_handles(), 1u);
  EXPECT_EQ(volume_.open_find_handles(), 1u);
  EXPECT_NE(file, find);
  volume_.close_handle(file);
  volume_.find_close(find);
}

TEST_F(FakeVolumeTest, KnownFoldersHandOutStringsTheCallerFrees) {
  char16_t* path = nullptr;
  ASSERT_EQ(volume_.known_folder_path(os::KnownFolder::desktop, path),
            os::kSOk);
  EXPECT_EQ(volume_.string_length(path), 23);
  EXPECT_EQ(std::u16string(path), kDesktop);
  EXPECT_EQ(volume_.outstanding_strings(), 1u);
  volume_.task_mem_free(path);
  EXPECT_EQ(examine(kDesktop).attributes, os::kAttributeDirectory);

  volume_.set_known_folder_unavailable(os::KnownFolder::profile);
  volume_.set_known_folder_unavailable(os::KnownFolder::desktop, kHResultFail);
  // A failed query normally sets the pointer to null, overwriting the freed address still in
  // `path`.
  EXPECT_EQ(volume_.known_folder_path(os::KnownFolder::profile, path),
            kHResultFileNotFound);
  EXPECT_EQ(path, nullptr);
  // With this set, a failed query hands out a string all the same, and it counts as outstanding
  // until freed. So a caller has to free on failure too, and must not read the pointer as a sign
  // of success.
  volume_.set_junk_on_known_folder_failure(true);
  EXPECT_EQ(volume_.known_folder_path(os::KnownFolder::desktop, path),
            kHResultFail);
  EXPECT_NE(path, nullptr);
  EXPECT_EQ(volume_.outstanding_strings(), 1u);
  volume_.task_mem_free(path);

  volume_.set_known_folder(os::KnownFolder::desktop, u"D:\\V\xD800");
  ASSERT_EQ(volume_.known_folder_path(os::KnownFolder::desktop, path),
            os::kSOk);
  EXPECT_EQ(std::u16string(path), u"D:\\V\xD800");
  volume_.task_mem_free(path);
  EXPECT_EQ(volume_.known_folder_queries(),
            (std::vector<os::KnownFolder>{
                os::KnownFolder::desktop, os::KnownFolder::profile,
                os::KnownFolder::desktop, os::KnownFolder::desktop}));
}

// A small client of every call, releasing what it got on every path.
void use_every_call(FakeVolume& volume) {
  char16_t* desktop = nullptr;
  volume.known_folder_path(os::KnownFolder::desktop, desktop);
  // Called even if the query above failed and left `desktop` null; this call and the free must
  // accept that without a misuse.
  volume.string_length(desktop);
  volume.task_mem_free(desktop);
  RawHandle file;
  if (volume.create_file(u"C:\\a.txt", 0, os::kShareAll,
                         os::kCreateOpenExisting, kNoFollow,
                         file) == os::kErrorSuccess) {
    os::FileInformation info;
    std::uint32_t attributes = 0;
    std::uint32_t tag = 0;
    volume.file_information(file, info);
    volume.attribute_tag(file, attributes, tag);
    volume.close_handle(file);
  }
  FindData data;
  RawHandle find;
  if (volume.find_first(u"C:\\*", data, find) == os::kErrorSuccess) {
    while (volume.find_next(find, data) == os::kErrorSuccess) {
    }
    volume.find_close(find);
  }
  char16_t buffer[64];
  Win32Error error = os::kErrorSuccess;
  volume.full_path_name(u"a.txt", 64, buffer, error);
  if (volume.create_file(kTxt.data(), os::kAccessAppendOnly, os::kShareAll,
                         os::kCreateOpenAlways, 0, file) == os::kErrorSuccess) {
    std::uint32_t written = 0;
    volume.write_file(file, "abc", 3, written);
    volume.close_handle(file);
  }
}

TEST_F(FakeVolumeTest, EachCallCanBeFailedAndLeavesNothingBehind) {
  volume_.add_file(u"C:\\a.txt");
  use_every_call(volume_);
  const std::vector<Call> clean = volume_.calls();
  // 3 calls for the string, 4 for a.txt, 4 for the listing with find_next called twice, 1 for the
  // full path and 3 for the results file make 15.
  ASSERT_EQ(clean.size(), 15u);
  for (const Call& call : clean) {
    FakeVolume volume;
    volume.add_file(u"C:\\a.txt");
    // The client makes the same calls in the same order up to this index, so the index recorded in
    // the clean run picks the same call here.
    volume.fail_call(call.index, os::kErrorIoDevice);
    use_every_call(volume);
    SCOPED_TRACE(call.index);
    const Call& failed = volume.calls().at(call.index);
    EXPECT_EQ(failed.kind, call.kind);
    // A fault aimed at a releasing call or at string_length is not injected, and the run then goes
    // as the clean one did.
    const bool can_fail = call.kind != CallKind::find_close &&
                          call.kind != CallKind::close_handle &&
                          call.kind != CallKind::task_mem_free &&
                          call.kind != CallKind::string_length;
    EXPECT_EQ(failed.injected, can_fail);
    if (can_fail) {
      // A known-folder query returns an HRESULT: 1117, the Win32 code, sits in the low 16 bits
      // under 0x80070000, giving 0x8007045D.
      EXPECT_EQ(failed.result, call.kind == CallKind::known_folder_path
                                   ? 0x80070000u | 1117u
                                   : 1117u);
    }
    EXPECT_EQ(volume.open_handles(), 0u);
    EXPECT_EQ(volume.outstanding_strings(), 0u);
    EXPECT_TRUE(volume.misuse().empty());
    // A failed open creates nothing; a failed write writes nothing.
    const char* results = "abc";
    // The second create_file, counted from 0, opens the results file; the first opens a.txt, and
    // its failure does not stop the client from writing abc later. A failed write_file comes after
    // a good open, so the file exists but is empty.
    if (call.kind == CallKind::create_file && call.kind_index == 1) {
      results = "<none>";
    } else if (call.kind == CallKind::write_file) {
      results = "";
    }
    EXPECT_EQ(volume.exists(kTxt) ? volume.content(kTxt) : "<none>", results);
  }
}

TEST_F(FakeVolumeTest, KindFaultsAndTheHookChooseTheirCall) {
  volume_.fail_call(CallKind::create_file, 1, os::kErrorAccessDenied);
  volume_.fail_call(CallKind::find_first, 0, os::kErrorNotEnoughMemory);
  // Receives the index of each call that reaches the hook. Of the four calls below, 0 and 2 meet a
  // scheduled fault, which leaves 1, the open in examine, and 3, the folder query.
  std::vector<std::size_t> hooked;
  // The hook returns the error to inject; kErrorSuccess lets the call run normally.
  volume_.set_fault_hook([&hooked](const Call& call) {
    hooked.push_back(call.index);
    return call.kind == CallKind::known_folder_path ? os::kErrorFileNotFound
                                                    : os::kErrorSuccess;
  });
  FindData data;
  RawHandle find{0x1234};
  EXPECT_EQ(volume_.find_first(u"C:\\*", data, find),
            os::kErrorNotEnoughMemory);
  EXPECT_FALSE(find.valid());
  EXPECT_EQ(examine(kTxt).error, os::kErrorFileNotFound);
  RawHandle file{0x1234};
  EXPECT_EQ(open_results(kTxt, file), os::kErrorAccessDenied);
  EXPECT_FALSE(file.valid());
  EXPECT_FALSE(volume_.exists(kTxt));
  char16_t* path = nullptr;
  EXPECT_EQ(volume_.known_folder_path(os::KnownFolder::profile, path),
            kHResultFileNotFound);
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(volume_.calls().back().result,
            static_cast<std::uint32_t>(kHResultFileNotFound));
  // Calls that a scheduled fault decided do not reach the hook.
  EXPECT_EQ(hooked, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(volume_.count(CallKind::create_file), 2u);
}

TEST_F(FakeVolumeTest, OtherReparsePointsBehaveAsPlainObjects) {
  // The tag is neither the symlink nor the mount-point one, so there is no target to go to: a
  // following open reaches the object itself and still shows its tag, and the folder's children
  // lie directly in it.
  volume_.add_reparse_point(u"C:\\cloud", 0x9000001A, true);
  volume_.add_file(u"C:\\cloud\\inside.txt", 4);
  volume_.add_reparse_point(u"C:\\cloud\\placeholder", 0x9000001A, false).size =
      9;
  constexpr std::uint32_t kCloud = 0x9000001A;
  const Facts folder = examine(u"C:\\cloud");
  EXPECT_EQ(folder.attributes,
            os::kAttributeDirectory | os::kAttributeReparsePoint);
  EXPECT_EQ(folder.tag, kCloud);
  EXPECT_EQ(examine(u"C:\\cloud\\inside.txt").size, 4u);
  const Facts placeholder = examine(u"C:\\cloud\\placeholder");
  EXPECT_EQ(placeholder.size, 9u);
  EXPECT_EQ(placeholder.tag, kCloud);
  EXPECT_EQ(read(u"C:\\cloud\\*").names,
            (std::vector<std::u16string>{u".", u"..", u"inside.txt",
                                         u"placeholder"}));

  // Without its filter driver such an object refuses a following open only.
  volume_.fail_open(u"C:\\cloud\\placeholder", os::kErrorCantAccessFile,
                    LinkOpen::followed);
  EXPECT_EQ(examine(u"\\\\?\\C:\\cloud\\placeholder").error,
            os::kErrorCantAccessFile);
  EXPECT_EQ(examine(u"\\\\?\\C:\\cloud\\placeholder", false).tag, kCloud);
}

}  // namespace
}  // namespace quelp::testing
