// The bytes of a line: names and paths in UTF-8 and Shift_JIS, and the lines of
// one folder or listing in a run.
#include "results/result_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "paths/path.h"
#include "results/results_writer.h"
#include "support/fake_volume.h"
#include "support/text_util.h"

namespace quelp {
namespace {

using testing::FakeVolume;
using testing::kCsv;
using testing::kTxt;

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

}  // namespace
}  // namespace quelp
