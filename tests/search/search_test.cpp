#include "search/search.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "paths/text.h"
#include "quelp.h"
#include "support/fake_volume.h"
#include "support/text_util.h"

namespace quelp {
namespace {

using testing::CallKind;
using testing::FakeVolume;
using testing::kCsv;
using testing::kMethod;
using testing::kTxt;

class Search : public ::testing::Test {
 protected:
  Search() {
    fs.add_file(u"C:\\r\\a.txt", 10);
    fs.add_file(u"C:\\r\\sub\\b.jpg", 20);
    fs.add_file(u"C:\\r\\sub\\c.txt", 30);
    args.method = kMethod;
    args.root_dir = u"C:\\r";
  }
  void TearDown() override {
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(fs.outstanding_strings(), 0u);
    EXPECT_TRUE(fs.misuse().empty());
  }
  std::int32_t run() { return search(fs, args); }
  std::string txt() const {
    return fs.exists(kTxt) ? fs.content(kTxt) : "<none>";
  }

  FakeVolume fs;
  SearchArguments args;
};

TEST_F(Search, WritesOneLinePerHitInWalkOrder) {
  EXPECT_EQ(run(), 3);
  EXPECT_EQ(txt(),
            "a.txt\tC:\\r\\a.txt\n"
            "b.jpg\tC:\\r\\sub\\b.jpg\n"
            "c.txt\tC:\\r\\sub\\c.txt\n");
  args.ext_filter = u"txt";
  args.csv_output = -1;
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(fs.content(kCsv), "a.txt,C:\\r\\a.txt\nc.txt,C:\\r\\sub\\c.txt\n");
  // A second call appends behind the first one's lines.
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(fs.content(kCsv),
            "a.txt,C:\\r\\a.txt\nc.txt,C:\\r\\sub\\c.txt\n"
            "a.txt,C:\\r\\a.txt\nc.txt,C:\\r\\sub\\c.txt\n");
}

class BadMethod : public Search,
                  public ::testing::WithParamInterface<std::u16string> {};

TEST_P(BadMethod, IsRefusedBeforeAnythingElse) {
  const std::u16string method = GetParam();
  args.method = method.c_str();
  args.root_dir = nullptr;
  EXPECT_EQ(run(), QUELP_STATUS_BAD_METHOD);
  EXPECT_TRUE(fs.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadMethod,
    ::testing::Values(u"", u"quelp-search-metho", u"quelp-search-methodX",
                      u"Quelp-search-method", u"quelp-search-metho\xD800",
                      std::u16string(u"quelp-search-metho") +
                          char16_t(0xDC00)));

TEST_F(Search, ANullMethodIsRefused) {
  args.method = nullptr;
  EXPECT_EQ(run(), QUELP_STATUS_BAD_METHOD);
}

class BadRoot : public Search,
                public ::testing::WithParamInterface<const char16_t*> {};

TEST_P(BadRoot, GivesMinusOneAndTouchesNoFile) {
  fs.add_symlink(u"C:\\dangling", u"C:\\gone", true);
  fs.set_known_folder_unavailable(os::KnownFolder::desktop);
  args.root_dir = GetParam();
  EXPECT_EQ(run(), QUELP_STATUS_BAD_ROOT);
  EXPECT_TRUE(fs.known_folder_queries().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadRoot,
                         ::testing::Values(nullptr, u"", u"C:\\missing",
                                           u"C:\\r\\a.txt", u"C:\\dangling"));

TEST_F(Search, AcceptsLinkAndRelativeRoots) {
  fs.add_junction(u"C:\\j", u"C:\\r\\sub");
  args.root_dir = u"C:\\j";
  args.include_dirs = 1;
  EXPECT_EQ(run(), 3);  // the junction itself and the two files through it
  EXPECT_EQ(txt(),
            "j\tC:\\j\n"
            "b.jpg\tC:\\j\\b.jpg\n"
            "c.txt\tC:\\j\\c.txt\n");
  fs.set_current_folder(u"C:\\r");
  args.root_dir = u"sub";
  args.include_dirs = 0;
  EXPECT_EQ(run(), 2);
}

// Another thread of the host may change the current folder at any moment.
TEST_F(Search, ARelativeRootIsResolvedOnceAndTheWalkStaysInItsTree) {
  fs.add_file(u"C:\\mine\\t\\m1.txt");
  fs.add_file(u"C:\\mine\\t\\d\\m2.txt");
  fs.add_file(u"C:\\other\\t\\o1.txt");
  fs.add_file(u"C:\\other\\t\\d\\o2.txt");
  fs.set_current_folder(u"C:\\mine");
  fs.set_fault_hook([this](const testing::Call& call) {
    if (call.kind == CallKind::find_first) fs.set_current_folder(u"C:\\other");
    return os::kErrorSuccess;
  });
  args.root_dir = u"t";
  args.include_dirs = 1;
  args.min_size_mib = 0;  // every file examined, after the change
  EXPECT_EQ(run(), 4);
  EXPECT_EQ(txt(), "t\tt\nm1.txt\tt\\m1.txt\nd\tt\\d\nm2.txt\tt\\d\\m2.txt\n");
  EXPECT_EQ(fs.count(CallKind::full_path_name), 1u);
}

TEST_F(Search, ALongRootIsMadeAbsoluteOnce) {
  std::u16string root = u"C:\\r";
  for (int i = 0; i < 200; ++i) root += u"\\.";
  args.root_dir = root.c_str();
  args.min_size_mib = 0;
  EXPECT_EQ(run(), 3);
  const std::string text = testing::utf8(root);
  EXPECT_EQ(txt(), "a.txt\t" + text + "\\a.txt\nb.jpg\t" + text +
                       "\\sub\\b.jpg\nc.txt\t" + text + "\\sub\\c.txt\n");
  EXPECT_EQ(fs.count(CallKind::full_path_name), 1u);
}

// The root is a Win32 path: it names what Windows opens for it, while the
// lines keep the host's text.
TEST_F(Search, ARootIsSearchedAsWindowsOpensIt) {
  args.root_dir = u"C:\\r.";
  EXPECT_EQ(run(), 3);
  EXPECT_EQ(txt(),
            "a.txt\tC:\\r.\\a.txt\nb.jpg\tC:\\r.\\sub\\b.jpg\n"
            "c.txt\tC:\\r.\\sub\\c.txt\n");
  fs.remove(kTxt);
  args.root_dir = u"C:\\r\\.\\sub ";
  args.include_dirs = 1;
  EXPECT_EQ(run(), 3);
  EXPECT_EQ(txt(),
            "sub \tC:\\r\\sub \nb.jpg\tC:\\r\\.\\sub \\b.jpg\n"
            "c.txt\tC:\\r\\.\\sub \\c.txt\n");
  fs.remove(kTxt);
  args.root_dir = u"C:\\r\\.\\sub";
  EXPECT_EQ(run(), 3);
  EXPECT_EQ(txt(),
            "sub\tC:\\r\\sub\nb.jpg\tC:\\r\\.\\sub\\b.jpg\n"
            "c.txt\tC:\\r\\.\\sub\\c.txt\n");
}

// A folder that refuses to be opened is known by its listing record, which
// FindFirstFileExW gives only for a name without a trailing separator.
TEST_F(Search, ADeniedRootIsSearchedWithOrWithoutATrailingSeparator) {
  fs.add_drive(u"\\\\srv\\sh");
  fs.add_file(u"\\\\srv\\sh\\r\\a.txt", 10);
  fs.fail_open(u"C:\\r", os::kErrorAccessDenied);
  fs.fail_open(u"\\\\srv\\sh\\r", os::kErrorAccessDenied);
  struct Case {
    const char16_t* root;
    std::int32_t hits;  // the root itself among them
  };
  for (const Case& c :
       {Case{u"C:\\r", 5}, Case{u"C:\\r\\", 5}, Case{u"C:\\r\\\\", 5},
        Case{u"C:/r/", 5}, Case{u"\\\\?\\C:\\r\\", 5},
        Case{u"\\\\srv\\sh\\r\\", 2}, Case{u"\\\\?\\UNC\\srv\\sh\\r\\", 2}}) {
    if (fs.exists(kTxt)) fs.remove(kTxt);
    args.root_dir = c.root;
    args.include_dirs = 1;
    EXPECT_EQ(run(), c.hits) << testing::utf8(c.root);
  }
}

// A drive or share root has no listing record: refused, it is no root.
TEST_F(Search, ADeniedDriveOrShareRootIsABadRoot) {
  fs.add_drive(u"\\\\srv\\sh");
  fs.add_file(u"\\\\srv\\sh\\a.txt", 10);
  fs.fail_open(u"C:\\", os::kErrorAccessDenied);
  fs.fail_open(u"\\\\srv\\sh", os::kErrorAccessDenied);
  for (const char16_t* root : {u"C:\\", u"\\\\?\\C:\\", u"\\\\srv\\sh\\",
                               u"\\\\srv\\sh", u"\\\\?\\UNC\\srv\\sh\\"}) {
    args.root_dir = root;
    EXPECT_EQ(run(), QUELP_STATUS_BAD_ROOT) << testing::utf8(root);
  }
  EXPECT_EQ(fs.count(CallKind::find_first), 0u);
}

TEST_F(Search, IllFormedFiltersCountAsAbsent) {
  const std::u16string lone = {u't', char16_t(0xD800)};
  args.ext_filter = lone.c_str();
  args.name_keyword = lone.c_str();
  EXPECT_EQ(run(), 3);
}

TEST_F(Search, KnownFolderFailures) {
  fs.set_known_folder_unavailable(os::KnownFolder::desktop);
  EXPECT_EQ(run(), QUELP_STATUS_NO_DESKTOP);
  fs.set_known_folder_unavailable(os::KnownFolder::profile);
  EXPECT_EQ(run(), QUELP_STATUS_NO_PROFILE);
  EXPECT_EQ(fs.known_folder_queries().back(), os::KnownFolder::profile);
  EXPECT_EQ(fs.count(CallKind::find_first), 0u);
}

TEST_F(Search, AnUnopenableResultsFileStopsBeforeTheWalk) {
  fs.add_folder(kTxt);
  EXPECT_EQ(run(), QUELP_STATUS_OPEN_FAILED);
  EXPECT_EQ(fs.count(CallKind::find_first), 0u);
}

TEST_F(Search, IncludeDirsReadsOnlyTheLowestBit) {
  args.include_dirs = 2;
  EXPECT_EQ(run(), 3);
  args.include_dirs = 3;
  EXPECT_EQ(run(), 5);  // the root and sub as well
}

TEST_F(Search, ACancelWordOfOneStopsAtTheNextEntry) {
  std::int32_t cancel = 1;
  args.cancel_flag = &cancel;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(txt(), "");  // opened, created empty, nothing added
  for (const std::int32_t value : {0, 2, -1}) {
    cancel = value;
    EXPECT_EQ(run(), 3) << value;
  }
}

TEST_F(Search, ACancelMidWayKeepsEveryLineCounted) {
  std::int32_t cancel = 0;
  args.cancel_flag = &cancel;
  // The host cancels while the walk lists sub.
  fs.set_fault_hook([&](const testing::Call& call) -> os::Win32Error {
    if (call.kind == CallKind::find_first &&
        call.path.find(u"sub") != std::u16string::npos) {
      cancel = 1;
    }
    return 0;
  });
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(txt(), "a.txt\tC:\\r\\a.txt\n");
}

// A listing of a million entries takes seconds under Wine: the word is read
// while it is read too, every few thousand records.
TEST_F(Search, ACancelIsReadWhileALongListingIsRead) {
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    fs.add_file(u"C:\\big\\" + std::u16string(name.begin(), name.end()));
  }
  std::int32_t cancel = 1;
  args.cancel_flag = &cancel;
  args.root_dir = u"C:\\big";
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fs.count(CallKind::find_first), 0u);  // no listing at all

  cancel = 0;
  const std::size_t before = fs.count(CallKind::find_next);
  fs.set_fault_hook([&](const testing::Call& call) -> os::Win32Error {
    if (call.kind == CallKind::find_next && call.kind_index == before + 5000) {
      cancel = 1;
    }
    return 0;
  });
  EXPECT_EQ(run(), 0);
  EXPECT_LE(fs.count(CallKind::find_next) - before, 5000u + 2048u);
}

TEST_F(Search, AWalkOfErrorItemsOnlyFindsNothing) {
  fs.fail_listing_after(
      u"C:\\r", 2, os::kErrorUnexpectedNetwork);  // right after "." and ".."
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(txt(), "");
}

TEST_F(Search, WriteFailuresEndTheSearch) {
  // A line longer than the whole buffer.
  std::u16string deep = u"C:\\r\\z";
  while (deep.size() < 9000) deep += u"\\" + std::u16string(200, u'z');
  fs.add_file(deep + u"\\leaf");
  fs.fail_write(0, os::kErrorDiskFull);
  EXPECT_EQ(run(), QUELP_STATUS_WRITE_FAILED);
  EXPECT_EQ(txt(), "");

  fs.remove(u"C:\\r\\z");
  fs.fail_write(1, os::kErrorDiskFull);
  EXPECT_EQ(run(), QUELP_STATUS_FINISH_FAILED);
}

TEST_F(Search, ExhaustedMemoryIsAStatusWithEverythingReleased) {
  // The allocation fails part-way, with handles and strings held.
  for (const CallKind kind :
       {CallKind::find_first, CallKind::string_length, CallKind::write_file}) {
    fs.set_fault_hook([kind](const testing::Call& call) -> os::Win32Error {
      if (call.kind == kind) throw std::bad_alloc();
      return 0;
    });
    EXPECT_EQ(run(), QUELP_STATUS_OUT_OF_MEMORY);
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(fs.outstanding_strings(), 0u);
  }
  fs.set_fault_hook(nullptr);
}

TEST_F(Search, ShiftJisLinesAndDroppedLinesStillCount) {
  fs.add_file(u"C:\\r\\\u3042.txt");
  fs.add_file(u"C:\\r\\caf\u00e9.txt");
  args.ext_filter = u"txt";
  args.sjis_output = 1;
  EXPECT_EQ(run(), 4);
  EXPECT_EQ(txt(),
            "a.txt\tC:\\r\\a.txt\n"
            "c.txt\tC:\\r\\sub\\c.txt\n"
            "\x82\xA0.txt\tC:\\r\\\x82\xA0.txt\n");
  args.sjis_output = 2;
  EXPECT_EQ(run(), 4);
  EXPECT_NE(txt().find("caf\xC3\xA9.txt"), std::string::npos);
}

}  // namespace
}  // namespace quelp
