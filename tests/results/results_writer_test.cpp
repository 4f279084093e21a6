#include "results/results_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "paths/path.h"
#include "support/fake_volume.h"
#include "support/forwarding_os.h"
#include "support/text_util.h"

namespace quelp {
namespace {

using testing::FakeVolume;
using testing::kCsv;
using testing::kDesktop;
using testing::kTxt;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// ---------------------------------------------------------------------------
// results_path

struct PathCase {
  std::u16string_view desktop;
  std::int32_t csv_output;
  std::u16string_view expected;
};

void PrintTo(const PathCase& c, std::ostream* out) {
  *out << testing::utf8(c.desktop) << " csv " << c.csv_output;
}

class ResultsPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ResultsPath, JoinsTheDesktopAndTheFileNameOfTheFormat) {
  EXPECT_EQ(testing::utf8(results_path(
                GetParam().desktop, results_format(GetParam().csv_output, 0))),
            testing::utf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsPath,
    ::testing::Values(
        PathCase{kDesktop, 0, kTxt}, PathCase{kDesktop, 1, kCsv},
        PathCase{kDesktop, 7, kCsv}, PathCase{kDesktop, -1, kCsv},
        PathCase{kDesktop, std::numeric_limits<std::int32_t>::min(), kCsv},
        // A Desktop redirected to a drive root already ends in a separator.
        PathCase{u"D:\\", 0, u"D:\\results_search.txt"},
        PathCase{u"D:/", 1, u"D:/results_search.csv"},
        PathCase{u"\\\\server\\share\\Desk/", 0,
                 u"\\\\server\\share\\Desk/results_search.txt"}));

// ---------------------------------------------------------------------------
// Opening

struct CreateArguments {
  std::u16string path;
  std::uint32_t access = 0;
  std::uint32_t share = 0;
  std::uint32_t disposition = 0;
  std::uint32_t flags = 0;
};

// Keeps the CreateFileW arguments that the volume itself does not record.
class CreateFileSpy final : public testing::ForwardingOs<> {
 public:
  using ForwardingOs::ForwardingOs;

  std::vector<CreateArguments> opens;

  os::Win32Error create_file(const char16_t* path, std::uint32_t access,
                             std::uint32_t share, std::uint32_t disposition,
                             std::uint32_t flags,
                             os::RawHandle& handle) override {
    opens.push_back({path, access, share, disposition, flags});
    return ForwardingOs::create_file(path, access, share, disposition, flags,
                                     handle);
  }
};

TEST(ResultsWriterOpen, AsksForAppendOnlyAccessSharedWithEveryone) {
  FakeVolume fs;
  CreateFileSpy spy(fs);

  auto writer = ResultsWriter::open(spy, kTxt, ResultsFormat{});

  ASSERT_TRUE(writer.has_value());
  ASSERT_EQ(spy.opens.size(), 1u);
  const CreateArguments& open = spy.opens.front();
  EXPECT_EQ(testing::utf8(open.path), testing::utf8(kTxt));
  EXPECT_EQ(open.access, 0x120114u);
  EXPECT_EQ(open.share, 7u);
  EXPECT_EQ(open.disposition, 4u);  // OPEN_ALWAYS
  EXPECT_EQ(open.flags, 0u);
  // The open, the test that it is a disk file and the guard's mutex are the
  // only system calls: the file is neither read nor written.
  ASSERT_EQ(fs.calls().size(), 3u);
  EXPECT_EQ(fs.calls()[0].kind, testing::CallKind::create_file);
  EXPECT_EQ(fs.calls()[1].kind, testing::CallKind::file_type);
  EXPECT_EQ(fs.calls()[2].kind, testing::CallKind::create_mutex);
  EXPECT_EQ(fs.open_file_handles(), 1u);
  EXPECT_TRUE(writer->finish());
  EXPECT_EQ(fs.open_handles(), 0u);
}

TEST(ResultsWriterOpen, CreatesAMissingFileEmpty) {
  FakeVolume fs;
  ASSERT_FALSE(fs.exists(kTxt));

  auto writer = ResultsWriter::open(fs, kTxt, ResultsFormat{});

  ASSERT_TRUE(writer.has_value());
  ASSERT_TRUE(fs.exists(kTxt));
  EXPECT_EQ(fs.content(kTxt), "");
  EXPECT_TRUE(writer->finish());
  EXPECT_EQ(fs.content(kTxt), "");
  EXPECT_TRUE(fs.writes().empty());
}

TEST(ResultsWriterOpen, AppendsBehindWhatEarlierSearchesLeft) {
  FakeVolume fs;
  fs.add_file_with_content(kTxt, "earlier\tC:\\x\n");

  for (const char16_t* name : {u"one", u"two"}) {
    auto writer = ResultsWriter::open(fs, kTxt, ResultsFormat{});
    ASSERT_TRUE(writer.has_value());
    ASSERT_TRUE(writer->write_hit(name, u"C:\\y"));
    ASSERT_TRUE(writer->finish());
  }

  EXPECT_EQ(fs.content(kTxt), "earlier\tC:\\x\none\tC:\\y\ntwo\tC:\\y\n");
  EXPECT_EQ(fs.open_handles(), 0u);
}

struct RefusedCase {
  const char* name;
  std::function<void(FakeVolume&)> setup;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class ResultsWriterRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ResultsWriterRefused, LeavesNoWriterAndTheFileAsItWas) {
  FakeVolume fs;
  GetParam().setup(fs);
  const bool existed = fs.exists(kTxt);
  const std::uint32_t attributes = existed ? fs.node(kTxt).attributes : 0;
  const std::string content = existed ? fs.content(kTxt) : "";

  EXPECT_FALSE(ResultsWriter::open(fs, kTxt, ResultsFormat{}).has_value());

  ASSERT_EQ(fs.exists(kTxt), existed);
  if (existed) {
    EXPECT_EQ(fs.node(kTxt).attributes, attributes);
    EXPECT_EQ(fs.content(kTxt), content);
  }
  EXPECT_TRUE(fs.writes().empty());
  EXPECT_EQ(fs.open_handles(), 0u);
  EXPECT_TRUE(fs.misuse().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsWriterRefused,
    ::testing::Values(RefusedCase{"FolderAtThePath",
                                  [](FakeVolume& fs) { fs.add_folder(kTxt); }},
                      RefusedCase{"ReadOnlyFile",
                                  [](FakeVolume& fs) {
                                    fs.add_file_with_content(
                                        kTxt, "kept\n", os::kAttributeReadOnly);
                                  }},
                      RefusedCase{"HeldWithoutSharing",
                                  [](FakeVolume& fs) {
                                    fs.add_file_with_content(kTxt, "kept\n")
                                        .held_without_sharing = true;
                                  }},
                      RefusedCase{"DesktopFolderMissing",
                                  [](FakeVolume& fs) { fs.remove(kDesktop); }},
                      // What a link can name: the lines would go nowhere,
                      // or to whoever reads the other end.
                      RefusedCase{"APipe",
                                  [](FakeVolume& fs) {
                                    fs.add_file(kTxt).file_type =
                                        os::kFileTypePipe;
                                  }},
                      RefusedCase{"ADevice",
                                  [](FakeVolume& fs) {
                                    fs.add_file(kTxt).file_type =
                                        os::kFileTypeChar;
                                  }},
                      RefusedCase{"NoKnownType",
                                  [](FakeVolume& fs) {
                                    fs.add_file(kTxt).file_type =
                                        os::kFileTypeUnknown;
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultsWriterOpen, OpensALongResultsPathInItsExtendedForm) {
  FakeVolume fs;
  const std::u16string desktop =
      u"C:\\" + std::u16string(200, u'd') + u"\\" + std::u16string(77, u'e');
  fs.add_folder(desktop);
  const Path results = results_path(desktop, ResultsFormat{});
  ASSERT_EQ(results.size(), 300u);

  auto writer = ResultsWriter::open(fs, results, ResultsFormat{});

  ASSERT_TRUE(writer.has_value());
  ASSERT_EQ(fs.count(testing::CallKind::create_file), 1u);
  const auto open = std::find_if(
      fs.calls().begin(), fs.calls().end(), [](const testing::Call& call) {
        return call.kind == testing::CallKind::create_file;
      });
  EXPECT_EQ(testing::utf8(open->path), testing::utf8(u"\\\\?\\" + results));
  ASSERT_TRUE(writer->write_hit(u"a", u"C:\\a"));
  ASSERT_TRUE(writer->finish());
  EXPECT_EQ(fs.content(results), "a\tC:\\a\n");
}

// ---------------------------------------------------------------------------
// A file that a killed writer left ending inside a line

struct TailCase {
  const char* name;
  std::string earlier;
  std::function<void(FakeVolume&)> fault;  // may be empty
  bool lf;                                 // the first write begins with LF
  std::size_t reads;  // read_file_at calls: the last byte is read once
};

void PrintTo(const TailCase& c, std::ostream* out) { *out << c.name; }

class ResultsTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(ResultsTail, AFragmentKeepsItsLineAndTheNewLinesStayWhole) {
  const TailCase& c = GetParam();
  FakeVolume fs;
  fs.add_file_with_content(kTxt, c.earlier);
  if (c.fault) c.fault(fs);
  CreateFileSpy spy(fs);
  auto writer = ResultsWriter::open(spy, kTxt, ResultsFormat{});
  ASSERT_TRUE(writer.has_value());
  // Two flushes and a line straight to the file: only the first write looks.
  const std::u16string long_path = u"C:\\" + std::u16string(9000, u'p');
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(writer->write_hit(u"a", u"C:\\a"));
  ASSERT_TRUE(writer->write_hit(u"p", long_path));
  ASSERT_TRUE(writer->write_hit(u"b", u"C:\\b"));
  ASSERT_TRUE(writer->finish());

  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "a\tC:\\a\n";
  lines += "p\t" + testing::utf8(long_path) + "\nb\tC:\\b\n";
  EXPECT_EQ(fs.content(kTxt), c.earlier + (c.lf ? "\n" : "") + lines);
  EXPECT_EQ(fs.count(testing::CallKind::read_file_at), c.reads);
  EXPECT_EQ(fs.open_handles(), 0u);
  EXPECT_EQ(fs.held_mutexes(), 0u);
  for (const std::string& misuse : fs.misuse()) ADD_FAILURE() << misuse;
  for (const testing::WriteRecord& write : fs.writes()) {
    EXPECT_TRUE(write.guarded);
  }
  // The second handle only reads, shares everything and opens what exists.
  for (std::size_t i = 1; i < spy.opens.size(); ++i) {
    EXPECT_EQ(testing::utf8(spy.opens[i].path), testing::utf8(kTxt));
    EXPECT_EQ(spy.opens[i].access, 0x1u);  // FILE_READ_DATA
    EXPECT_EQ(spy.opens[i].share, 7u);
    EXPECT_EQ(spy.opens[i].disposition, 3u);  // OPEN_EXISTING
  }
  // All of it inside the guard, before the first write.
  bool held = false;
  bool written = false;
  for (const testing::Call& call : fs.calls()) {
    using testing::CallKind;
    held = held || call.kind == CallKind::wait_for_object;
    written = written || call.kind == CallKind::write_file;
    if (call.kind == CallKind::file_information ||
        call.kind == CallKind::read_file_at ||
        (call.kind == CallKind::create_file && &call != &fs.calls().front())) {
      EXPECT_TRUE(held && !written) << call.index;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsTail,
    ::testing::Values(
        TailCase{"EmptyFileIsNotRead", "", {}, false, 0},
        TailCase{"EndsInLf", "earlier\tC:\\x\n", {}, false, 1},
        TailCase{"EndsInsideALine", "earlier\tC:\\x\npart", {}, true, 1},
        TailCase{"OneByteWithoutLf", "p", {}, true, 1},
        TailCase{"EndsInCr", "earlier\tC:\\x\r", {}, true, 1},
        // A byte-order mark that starts a line is no fragment: editors and
        // Excel make files that hold nothing else.
        TailCase{"OnlyAByteOrderMark", "\xEF\xBB\xBF", {}, false, 1},
        TailCase{"AByteOrderMarkAfterAWholeLine",
                 "earlier\tC:\\x\n\xEF\xBB\xBF",
                 {},
                 false,
                 1},
        TailCase{"AByteOrderMarkInsideALine", "part\xEF\xBB\xBF", {}, true, 1},
        TailCase{"TwoBytesOfAMark", "\xEF\xBB", {}, true, 1},
        // What cannot be read leaves the lines as they always followed.
        TailCase{"SizeUnreadable", "part",
                 [](FakeVolume& fs) {
                   fs.fail_call(testing::CallKind::file_information, 0,
                                os::kErrorAccessDenied);
                 },
                 false, 0},
        TailCase{"SecondOpenRefused", "part",
                 [](FakeVolume& fs) {
                   fs.fail_call(testing::CallKind::create_file, 1,
                                os::kErrorSharingViolation);
                 },
                 false, 0},
        TailCase{"ByteUnreadable", "part",
                 [](FakeVolume& fs) {
                   fs.fail_call(testing::CallKind::read_file_at, 0,
                                os::kErrorLockViolation);
                 },
                 false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultsTail, ACallWithoutHitsLeavesAFragmentAlone) {
  FakeVolume fs;
  fs.add_file_with_content(kTxt, "part");
  auto writer = ResultsWriter::open(fs, kTxt, ResultsFormat{});
  ASSERT_TRUE(writer.has_value());
  ASSERT_TRUE(writer->finish());
  EXPECT_EQ(fs.content(kTxt), "part");
  EXPECT_EQ(fs.count(testing::CallKind::read_file_at), 0u);
  EXPECT_EQ(fs.count(testing::CallKind::file_information), 0u);
}

// The LF is the call's first write: when it fails, so does the call, as the
// write of the lines would have, and nothing follows it.
TEST(ResultsTail, AFailedLfFailsTheWriteLikeAnyOther) {
  for (const bool in_finish : {false, true}) {
    FakeVolume fs;
    fs.add_file_with_content(kTxt, "part");
    fs.fail_write(0, os::kErrorDiskFull);
    auto writer = ResultsWriter::open(fs, kTxt, ResultsFormat{});
    ASSERT_TRUE(writer.has_value());
    if (in_finish) {
      ASSERT_TRUE(writer->write_hit(u"a", u"C:\\a"));
      EXPECT_FALSE(writer->finish());
    } else {
      EXPECT_FALSE(
          writer->write_hit(u"a", u"C:\\" + std::u16string(9000, u'p')));
      EXPECT_FALSE(writer->finish());
    }
    EXPECT_EQ(fs.content(kTxt), "part");
    ASSERT_EQ(fs.writes().size(), 1u);
    EXPECT_EQ(fs.writes().front().data, "\n");
    EXPECT_EQ(fs.open_handles(), 0u);
  }
}

// ---------------------------------------------------------------------------
// The bytes of a line

struct LineCase {
  const char* name;
  std::int32_t csv_output;
  std::int32_t sjis_output;
  std::u16string hit_name;
  std::u16string hit_path;
  std::optional<std::string> line;  // none: the line is dropped
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class ResultLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ResultLine, IsWrittenAsTheseBytes) {
  const LineCase& c = GetParam();
  FakeVolume fs;
  auto writer = ResultsWriter::open(
      fs, kTxt, results_format(c.csv_output, c.sjis_output));
  ASSERT_TRUE(writer.has_value());

  // A dropped line is no failure.
  EXPECT_TRUE(writer->write_hit(c.hit_name, c.hit_path));
  EXPECT_TRUE(writer->finish());

  EXPECT_EQ(fs.content(kTxt), c.line.value_or(""));
  EXPECT_EQ(fs.writes().size(), c.line ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Utf8, ResultLine,
    ::testing::Values(
        LineCase{"TabForCsv0", 0, 0, u"a.txt", u"C:\\d\\a.txt",
                 "a.txt\tC:\\d\\a.txt\n"},
        LineCase{"CommaForCsv1", 1, 0, u"a.txt", u"C:\\d\\a.txt",
                 "a.txt,C:\\d\\a.txt\n"},
        LineCase{"CommaForCsv7", 7, 0, u"a", u"C:\\a", "a,C:\\a\n"},
        LineCase{"CommaForCsvMinus1", -1, 0, u"a", u"C:\\a", "a,C:\\a\n"},
        LineCase{"CommasQuotesTabsVerbatim", 1, 0, u"a,\"b\"\tc",
                 u"C:\\x,y\\\"q\"\t", "a,\"b\"\tc,C:\\x,y\\\"q\"\t\n"},
        LineCase{"EmptyNameBeginsWithTheSeparator", 0, 0, u"", u"C:\\d",
                 "\tC:\\d\n"},
        LineCase{"NonAsciiAsUtf8", 0, 0, u"caf\u00e9\u3042", u"C:\\\u30a2",
                 "caf\xC3\xA9\xE3\x81\x82\tC:\\\xE3\x82\xA2\n"},
        LineCase{"SurrogatePairAsFourBytes", 0, 0, u"e", u"C:\\\xD83D\xDE00",
                 "e\tC:\\\xF0\x9F\x98\x80\n"},
        LineCase{"UnpairedSurrogatesAsReplacement", 0, 0, u"u",
                 u"C:\\\xDC00\xD800x\\\xD800",
                 "u\tC:\\\xEF\xBF\xBD\xEF\xBF\xBD"
                 "x\\\xEF\xBF\xBD\n"},
        // A CR or LF of the name or path would end the line early and, for
        // a name made to look like a line, forge a hit.
        LineCase{"LineFeedOfAForgedLineAsReplacement", 0, 0,
                 u"a\nfake.exe\tC:\\Windows\\fake.exe",
                 u"C:\\d\\a\nfake.exe\tC:\\Windows\\fake.exe",
                 "a\xEF\xBF\xBD"
                 "fake.exe\tC:\\Windows\\fake.exe\tC:\\d\\a\xEF\xBF\xBD"
                 "fake.exe\tC:\\Windows\\fake.exe\n"},
        LineCase{"CrAndCrLfAsReplacementCommasKept", 1, 0, u"r,\r\n",
                 u"C:\\\r\\r,\r\n",
                 "r,\xEF\xBF\xBD\xEF\xBF\xBD,C:\\\xEF\xBF\xBD\\r,\xEF\xBF\xBD"
                 "\xEF\xBF\xBD\n"},
        LineCase{
            "LineBreaksBesideNonAsciiAsReplacement", 0, 0, u"\u3042\n\u00e9",
            u"C:\\\r\u3042",
            "\xE3\x81\x82\xEF\xBF\xBD\xC3\xA9\tC:\\\xEF\xBF\xBD\xE3\x81\x82\n"},
        LineCase{"OtherControlCharactersVerbatim", 0, 0,
                 u"\x01\x0B\x0C\x1F\x7F", u"C:\\\t",
                 "\x01\x0B\x0C\x1F\x7F\tC:\\\t\n"},
        // Only 1 selects Shift_JIS.
        LineCase{"Sjis0IsUtf8", 0, 0, u"\u3042", u"C:\\\u30a2",
                 "\xE3\x81\x82\tC:\\\xE3\x82\xA2\n"},
        LineCase{"Sjis2IsUtf8", 0, 2, u"\u3042", u"C:\\\u30a2",
                 "\xE3\x81\x82\tC:\\\xE3\x82\xA2\n"},
        LineCase{"SjisMinus1IsUtf8", 0, -1, u"\u3042", u"C:\\\u30a2",
                 "\xE3\x81\x82\tC:\\\xE3\x82\xA2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ShiftJis, ResultLine,
    ::testing::Values(
        LineCase{"AsciiUnchanged", 0, 1, u"a b~\\.txt", u"C:\\d\\a b~\\.txt",
                 "a b~\\.txt\tC:\\d\\a b~\\.txt\n"},
        LineCase{"AsciiWithCommaUnchanged", 1, 1, u"a,b", u"C:\\\"d\"",
                 "a,b,C:\\\"d\"\n"},
        LineCase{"JapaneseConverted", 0, 1, u"\u3042\uff71.txt",
                 u"C:\\\u30a2\\\u3042\uff71.txt",
                 "\x82\xA0\xB1.txt\tC:\\\x83\x41\\\x82\xA0\xB1.txt\n"},
        LineCase{"JapaneseInTheCsvFile", 1, 1, u"\u3042", u"C:\\\u2212",
                 "\x82\xA0,C:\\\x81\x7C\n"},
        LineCase{"AccentDropsTheLine", 0, 1, u"caf\u00e9", u"C:\\\u3042",
                 std::nullopt},
        LineCase{"AccentInThePathDropsTheLine", 0, 1, u"\u3042",
                 u"C:\\caf\u00e9", std::nullopt},
        LineCase{"EmojiDropsTheLine", 0, 1, u"\u3042", u"C:\\\xD83D\xDE00",
                 std::nullopt},
        LineCase{"UnpairedSurrogateDropsTheLine", 0, 1, u"x", u"C:\\\xD800",
                 std::nullopt},
        LineCase{"UnpairedSurrogateInTheNameDropsTheLine", 1, 1, u"\xDC00",
                 u"C:\\x", std::nullopt},
        // A CR or LF stands for U+FFFD, which has no Shift_JIS form.
        LineCase{"LineFeedInAnAsciiNameDropsTheLine", 0, 1,
                 u"a\nfake.exe\tC:\\Windows\\fake.exe",
                 u"C:\\d\\a\nfake.exe\tC:\\Windows\\fake.exe", std::nullopt},
        LineCase{"CarriageReturnInAJapanesePathDropsTheLine", 1, 1, u"\u3042",
                 u"C:\\\u3042\r", std::nullopt},
        LineCase{"OtherControlCharactersUnchanged", 0, 1, u"\x01\x0B\x1F\x7F",
                 u"C:\\\x0C", "\x01\x0B\x1F\x7F\tC:\\\x0C\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines of either kind follow one another in the file, a dropped one
// leaving no trace, also when a longer line came before into the same
// conversion storage.
TEST(ResultLineSequence, ShiftJisLinesFollowOneAnotherAndDroppedOnesVanish) {
  FakeVolume fs;
  auto writer = ResultsWriter::open(fs, kTxt, results_format(0, 1));
  ASSERT_TRUE(writer.has_value());
  // Every unit takes two bytes: the longest a converted line can be, and
  // over a whole buffer.
  const std::u16string long_name(2000, u'\u3042');
  const std::u16string long_path = u"\u30a2" + std::u16string(2500, u'\u30a2');
  std::string long_line;
  for (std::size_t i = 0; i < long_name.size(); ++i) long_line += "\x82\xA0";
  long_line += '\t';
  for (std::size_t i = 0; i < long_path.size(); ++i) long_line += "\x83\x41";
  long_line += '\n';

  ASSERT_TRUE(writer->write_hit(long_name, long_path));
  ASSERT_TRUE(writer->write_hit(u"\u3042", u"C:\\a"));
  ASSERT_TRUE(writer->write_hit(u"\u00e9", u"C:\\a"));
  ASSERT_TRUE(writer->write_hit(u"b", u"C:\\b"));
  ASSERT_TRUE(writer->write_hit(u"\uff71", u"C:\\\xD800"));
  ASSERT_TRUE(writer->write_hit(u"", u"C:\\\u30a2"));
  ASSERT_TRUE(writer->finish());

  EXPECT_EQ(fs.content(kTxt),
            long_line + "\x82\xA0\tC:\\a\nb\tC:\\b\n\tC:\\\x83\x41\n");
}

// The hits of one folder share the bytes of its path: each line of a run
// whose folders change, return, differ in one unit or only in length, or
// whose name is not the path's end, carries its own path and nothing of the
// line before.
struct FolderStep {
  std::u16string hit_name;
  std::u16string hit_path;
  std::string utf8;
  std::optional<std::string> shift_jis;  // none: the line is dropped
};

const std::vector<FolderStep>& folder_steps() {
  static const std::vector<FolderStep> steps = {
      {u"a", u"C:\\d\\a", "a\tC:\\d\\a\n", "a\tC:\\d\\a\n"},
      {u"b", u"C:\\d\\b", "b\tC:\\d\\b\n", "b\tC:\\d\\b\n"},
      // The same length, one unit apart.
      {u"b", u"C:\\e\\b", "b\tC:\\e\\b\n", "b\tC:\\e\\b\n"},
      // A folder inside the last one, then its parent again.
      {u"c", u"C:\\e\\f\\c", "c\tC:\\e\\f\\c\n", "c\tC:\\e\\f\\c\n"},
      {u"g", u"C:\\e\\g", "g\tC:\\e\\g\n", "g\tC:\\e\\g\n"},
      {u"\u3042", u"C:\\\u30a2\\\u3042",
       "\xE3\x81\x82\tC:\\\xE3\x82\xA2\\\xE3\x81\x82\n",
       "\x82\xA0\tC:\\\x83\x41\\\x82\xA0\n"},
      {u"h", u"C:\\\u30a2\\h", "h\tC:\\\xE3\x82\xA2\\h\n",
       "h\tC:\\\x83\x41\\h\n"},
      // A folder with no Shift_JIS form drops each of its lines, and only
      // those.
      {u"i", u"C:\\caf\u00e9\\i", "i\tC:\\caf\xC3\xA9\\i\n", std::nullopt},
      {u"j", u"C:\\caf\u00e9\\j", "j\tC:\\caf\xC3\xA9\\j\n", std::nullopt},
      {u"j", u"C:\\cafe\\j", "j\tC:\\cafe\\j\n", "j\tC:\\cafe\\j\n"},
      // A name that is not the path's end.
      {u"n", u"C:\\cafe\\q", "n\tC:\\cafe\\q\n", "n\tC:\\cafe\\q\n"},
      {u"q", u"C:\\cafe\\q", "q\tC:\\cafe\\q\n", "q\tC:\\cafe\\q\n"},
      // A name that is the whole path, and an empty one.
      {u"C:", u"C:", "C:\tC:\n", "C:\tC:\n"},
      {u"", u"C:\\cafe\\", "\tC:\\cafe\\\n", "\tC:\\cafe\\\n"},
      // Cut after the folder part, the path would part its surrogate pair.
      {u"\xDE00", u"C:\\\xD83D\xDE00", "\xEF\xBF\xBD\tC:\\\xF0\x9F\x98\x80\n",
       std::nullopt},
      {u"a",
       u"C:\\\xD800"
       u"a",
       "a\tC:\\\xEF\xBF\xBD"
       "a\n",
       std::nullopt},
      {u"a", u"C:\\d\\a", "a\tC:\\d\\a\n", "a\tC:\\d\\a\n"},
  };
  return steps;
}

class FolderRun : public ::testing::TestWithParam<bool> {};

TEST_P(FolderRun, EachLineCarriesItsOwnPath) {
  const bool shift_jis = GetParam();
  FakeVolume fs;
  auto writer =
      ResultsWriter::open(fs, kTxt, ResultsFormat{.shift_jis = shift_jis});
  ASSERT_TRUE(writer.has_value());
  std::string expected;
  for (const FolderStep& step : folder_steps()) {
    ASSERT_TRUE(writer->write_hit(step.hit_name, step.hit_path));
    expected += shift_jis ? step.shift_jis.value_or("") : step.utf8;
  }
  ASSERT_TRUE(writer->finish());
  EXPECT_EQ(fs.content(kTxt), expected);
}

INSTANTIATE_TEST_SUITE_P(Encodings, FolderRun, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "ShiftJis" : "Utf8";
                         });

// A hit below the root comes as its folder and its name, joined only as the
// line is built: each line is the very one of the joined path, whatever the
// folder's form (a separator at its end or none, a drive, none at all, an
// extended-length one with doubled separators), the name's (no line name
// when it is ill-formed, a line break, a whole buffer long), and also after
// a whole path whose folder part has the parent's units.
struct ListedStep {
  std::u16string parent;  // for a whole path: the path itself
  std::u16string name;
  bool name_leads = true;
  bool whole = false;  // written as a path, as the root entry is
};

const std::vector<ListedStep>& listed_steps() {
  static const std::vector<ListedStep> steps = {
      {u"C:\\d", u"a"},
      {u"C:\\d", u"b"},
      {u"C:\\d", u"", true, true},
      {u"C:\\d", u"c"},
      {u"C:\\d\\", u"e"},
      {u"C:\\d/", u"e"},
      {u"C:", u"f"},
      {u"", u"g"},
      {u"\\\\?\\C:\\x\\\\", u"h"},
      {u"\\\\?\\C:\\x", u"h"},
      {u"\\\\?\\C:\\", u"h"},
      {u"\\\\server\\share", u"j"},
      {u"C:\\\u30a2", u"\u3042"},
      {u"C:\\\u30a2", u"k"},
      {u"C:\\caf\u00e9", u"i"},
      {u"C:\\\xD83D", u"l"},
      {u"C:\\\xD83D", u"\xDE00", false},
      {u"C:\\d", u"\xDE00", false},
      {u"C:\\d", u"a\xD800", false},
      {u"C:\\d", u"x\ny"},
      {u"C:\\d", std::u16string(9000, u'p')},
      {u"C:\\d\\a", u"", true, true},
      {u"C:\\d", u"a"},
  };
  return steps;
}

class ListedRun : public ::testing::TestWithParam<bool> {};

TEST_P(ListedRun, GivesTheLinesOfTheJoinedPath) {
  const bool shift_jis = GetParam();
  FakeVolume listed_fs;
  FakeVolume joined_fs;
  const ResultsFormat format{.shift_jis = shift_jis};
  auto listed = ResultsWriter::open(listed_fs, kTxt, format);
  auto joined = ResultsWriter::open(joined_fs, kTxt, format);
  ASSERT_TRUE(listed.has_value() && joined.has_value());
  // The listed lines name their folders as a walk does, by an id per run
  // of hits of one folder.
  std::uint64_t folder_id = 0;
  PathView last_parent;
  for (const ListedStep& step : listed_steps()) {
    const PathView hit_name = step.name_leads ? PathView(step.name) : u"";
    if (step.whole) {
      ASSERT_TRUE(listed->write_hit(hit_name, step.parent));
      ASSERT_TRUE(joined->write_hit(hit_name, step.parent));
      continue;
    }
    if (folder_id == 0 || step.parent != last_parent) ++folder_id;
    last_parent = step.parent;
    ASSERT_TRUE(
        listed->write_listed_hit(hit_name, step.parent, step.name, folder_id));
    ASSERT_TRUE(joined->write_hit(hit_name, path_join(step.parent, step.name)));
  }
  ASSERT_TRUE(listed->finish());
  ASSERT_TRUE(joined->finish());
  EXPECT_EQ(listed_fs.content(kTxt), joined_fs.content(kTxt));
  EXPECT_FALSE(listed_fs.content(kTxt).empty());
}

INSTANTIATE_TEST_SUITE_P(Encodings, ListedRun, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "ShiftJis" : "Utf8";
                         });

// ---------------------------------------------------------------------------
// Buffering and the write loop

constexpr std::size_t kCapacity = 8192;

struct Hit {
  std::u16string name;
  std::u16string path;
};

// The hit whose tab-separated ASCII line is `bytes` long, made of one
// letter, so that every line of a test differs from the others.
Hit hit_of_length(std::size_t bytes, char letter) {
  const std::size_t text = bytes - 2;
  return {std::u16string(text / 2, static_cast<char16_t>(letter)),
          std::u16string(text - text / 2, static_cast<char16_t>(letter))};
}

std::string line_of_length(std::size_t bytes, char letter) {
  std::string line(bytes, letter);
  line[(bytes - 2) / 2] = '\t';
  line.back() = '\n';
  return line;
}

class WriterFixture {
 protected:
  WriterFixture() { fs_.add_file_with_content(kTxt, kEarlier); }

  std::optional<ResultsWriter> open() {
    return ResultsWriter::open(fs_, kTxt, ResultsFormat{});
  }

  // Hands in line i of `lengths`; the lines joined as they must reach the
  // file are kept in `all_`.
  bool write_line(ResultsWriter& writer, std::size_t i, std::size_t bytes) {
    const char letter = static_cast<char>('a' + i % 26);
    if (listed_ && bytes >= 4) return write_listed_line(writer, bytes, letter);
    const Hit hit = hit_of_length(bytes, letter);
    all_ += line_of_length(bytes, letter);
    return writer.write_hit(hit.name, hit.path);
  }

  // The same length as a hit below the root: name, tab, folder, separator,
  // name, LF.
  bool write_listed_line(ResultsWriter& writer, std::size_t bytes,
                         char letter) {
    const std::size_t name = (bytes - 3) / 3;
    const std::size_t folder = bytes - 3 - 2 * name;
    const std::string name_bytes(name, letter);
    all_ += name_bytes + '\t' + std::string(folder, letter) + '\\' +
            name_bytes + '\n';
    const std::u16string hit_name(name, static_cast<char16_t>(letter));
    return writer.write_listed_hit(
        hit_name, std::u16string(folder, static_cast<char16_t>(letter)),
        hit_name);
  }

  std::vector<std::size_t> requested(std::size_t from = 0) const {
    std::vector<std::size_t> sizes;
    for (std::size_t i = from; i < fs_.writes().size(); ++i) {
      sizes.push_back(fs_.writes()[i].requested);
    }
    return sizes;
  }

  // Every write asks for the bytes right behind those already written.
  void expect_writes_continue() const {
    std::size_t offset = 0;
    for (const testing::WriteRecord& write : fs_.writes()) {
      EXPECT_EQ(write.data, all_.substr(offset, write.requested))
          << "write at offset " << offset;
      offset += write.written;
    }
  }

  static constexpr const char* kEarlier = "earlier\tC:\\e\n";
  FakeVolume fs_;
  std::string all_;
  bool listed_ = false;  // lines of four bytes or more as listed hits
};

struct BufferCase {
  const char* name;
  std::vector<std::size_t> lines;      // byte lengths, in order
  std::vector<std::size_t> by_lines;   // write sizes while the lines go in
  std::vector<std::size_t> by_finish;  // and then in finish
};

void PrintTo(const BufferCase& c, std::ostream* out) { *out << c.name; }

class Buffering : public WriterFixture,
                  public ::testing::TestWithParam<BufferCase> {
 protected:
  void expect_writes_of(const BufferCase& c);
};

TEST_P(Buffering, WritesOnlyWhatDoesNotFitAndTheRestAtTheEnd) {
  expect_writes_of(GetParam());
}

// A listed hit's line may be built in place in the buffer; the writes are
// the same.
TEST_P(Buffering, ListedHitsWriteTheSame) {
  listed_ = true;
  expect_writes_of(GetParam());
}

void Buffering::expect_writes_of(const BufferCase& c) {
  auto writer = open();
  ASSERT_TRUE(writer.has_value());

  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    ASSERT_TRUE(write_line(*writer, i, c.lines[i])) << "line " << i;
  }
  EXPECT_EQ(requested(), c.by_lines);
  const std::size_t before_finish = fs_.writes().size();
  ASSERT_TRUE(writer->finish());
  EXPECT_EQ(requested(before_finish), c.by_finish);

  expect_writes_continue();
  for (const testing::WriteRecord& write : fs_.writes()) {
    EXPECT_EQ(write.written, write.requested);
  }
  EXPECT_EQ(fs_.content(kTxt), kEarlier + all_);
  EXPECT_EQ(fs_.open_handles(), 0u);
}

// 100 pending bytes leave 8092 free.
INSTANTIATE_TEST_SUITE_P(
    Edges, Buffering,
    ::testing::Values(
        BufferCase{"NothingPending", {}, {}, {}},
        BufferCase{"SmallLinesGather", {10, 20, 30}, {}, {60}},
        BufferCase{"PendingFreeMinus1Waits", {100, 8091}, {}, {8191}},
        BufferCase{"PendingFreeExactlyFillsAndWaits", {100, 8092}, {}, {8192}},
        BufferCase{
            "FullBufferLeavesWithTheNextLine", {100, 8092, 10}, {8192}, {10}},
        BufferCase{"FullBufferThenAWholeBufferLine",
                   {100, 8092, 8192},
                   {8192, 8192},
                   {}},
        BufferCase{"PendingFreePlus1FlushesFirst", {100, 8093}, {100}, {8093}},
        BufferCase{"OneByteFreeAndTheShortestLine", {8191, 2}, {8191}, {2}},
        BufferCase{"NinthLineOfAThousandFlushes",
                   {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
                   {8000},
                   {1000}},
        BufferCase{"Empty8191Waits", {8191}, {}, {8191}},
        BufferCase{"Empty8192GoesStraightOut", {8192}, {8192}, {}},
        BufferCase{"Empty8193GoesStraightOut", {8193}, {8193}, {}},
        BufferCase{"Pending8191FlushesAndWaits", {100, 8191}, {100}, {8191}},
        BufferCase{"Pending8192FlushesThenGoesStraightOut",
                   {100, 8192},
                   {100, 8192},
                   {}},
        BufferCase{"Pending8193FlushesThenGoesStraightOut",
                   {100, 8193},
                   {100, 8193},
                   {}},
        BufferCase{"BufferingResumesAfterALongLine",
                   {100, 9000, 50},
                   {100, 9000},
                   {50}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Fault {
  std::size_t write;  // index among the write calls
  bool error;         // fails with ERROR_DISK_FULL, else writes at most `limit`
  std::uint32_t limit = 0;
};

struct WriteLoopCase {
  const char* name;
  std::vector<std::size_t> lines;
  std::vector<Fault> faults;
  std::size_t fails_at;  // the line whose write_hit fails, lines.size() for
                         // finish, kNone when nothing fails
  std::vector<std::size_t> requested;  // every write call, in order
  std::size_t kept;  // bytes of the lines that reached the file
};

void PrintTo(const WriteLoopCase& c, std::ostream* out) { *out << c.name; }

class WriteLoop : public WriterFixture,
                  public ::testing::TestWithParam<WriteLoopCase> {};

TEST_P(WriteLoop, ContinuesShortWritesAndStopsForGoodOnAFailure) {
  const WriteLoopCase& c = GetParam();
  for (const Fault& fault : c.faults) {
    if (fault.error) {
      fs_.fail_write(fault.write, os::kErrorDiskFull);
    } else {
      fs_.limit_write(fault.write, fault.limit);
    }
  }
  auto writer = open();
  ASSERT_TRUE(writer.has_value());

  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    const bool written = write_line(*writer, i, c.lines[i]);
    if (i == c.fails_at) {
      EXPECT_FALSE(written) << "line " << i;
      EXPECT_EQ(fs_.open_handles(), 0u);
      break;
    }
    ASSERT_TRUE(written) << "line " << i;
  }
  const std::size_t writes_before_finish = fs_.writes().size();
  const bool finished = writer->finish();
  if (c.fails_at >= c.lines.size()) {
    EXPECT_EQ(finished, c.fails_at == kNone);
  } else {
    // The discarded bytes are not handed out again.
    EXPECT_EQ(fs_.writes().size(), writes_before_finish);
  }

  EXPECT_EQ(requested(), c.requested);
  expect_writes_continue();
  EXPECT_EQ(fs_.content(kTxt), kEarlier + all_.substr(0, c.kept));
  EXPECT_EQ(fs_.open_handles(), 0u);
  EXPECT_TRUE(fs_.misuse().empty()) << fs_.misuse().front();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteLoop,
    ::testing::Values(
        WriteLoopCase{"ShortFlushContinues",
                      {100, 8093},
                      {{0, false, 30}},
                      kNone,
                      {100, 70, 8093},
                      8193},
        WriteLoopCase{"ShortDirectWritesContinue",
                      {100, 9000},
                      {{1, false, 4096}, {2, false, 1}},
                      kNone,
                      {100, 9000, 4904, 4903},
                      9100},
        WriteLoopCase{"ShortFinishContinues",
                      {500},
                      {{0, false, 200}},
                      kNone,
                      {500, 300},
                      500},
        WriteLoopCase{"FlushError", {100, 8093}, {{0, true}}, 1, {100}, 0},
        WriteLoopCase{
            "FlushWritesNothing", {100, 8093}, {{0, false, 0}}, 1, {100}, 0},
        WriteLoopCase{"FlushErrorAfterAShortWrite",
                      {100, 200, 8000},
                      {{0, false, 50}, {1, true}},
                      2,
                      {300, 250},
                      50},
        WriteLoopCase{"FlushWritesNothingAfterAShortWrite",
                      {100, 200, 8000},
                      {{0, false, 50}, {1, false, 0}},
                      2,
                      {300, 250},
                      50},
        WriteLoopCase{"DirectWriteErrorKeepsTheFlushedBytes",
                      {100, 9000},
                      {{1, false, 3000}, {2, true}},
                      1,
                      {100, 9000, 6000},
                      3100},
        WriteLoopCase{
            "DirectWriteOfNothing", {9000}, {{0, false, 0}}, 0, {9000}, 0},
        WriteLoopCase{"DirectWriteErrorWithAnEmptyBuffer",
                      {8192},
                      {{0, true}},
                      0,
                      {8192},
                      0},
        WriteLoopCase{"FinishError", {10, 20}, {{0, true}}, 2, {30}, 0},
        WriteLoopCase{
            "FinishWritesNothing", {500}, {{0, false, 0}}, 1, {500}, 0},
        WriteLoopCase{"FinishErrorAfterAShortWrite",
                      {500},
                      {{0, false, 200}, {1, true}},
                      1,
                      {500, 300},
                      200},
        WriteLoopCase{"FinishErrorAfterEarlierWrites",
                      {100, 9000, 40},
                      {{2, true}},
                      3,
                      {100, 9000, 40},
                      9100}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelp
