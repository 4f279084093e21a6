#include "results/shift_jis.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/shift_jis_forms.h"

namespace quelp {
namespace {

using Bytes = std::vector<unsigned char>;
using testing::encode_shift_jis;

constexpr std::string_view kIndexPath =
    QUELP_SOURCE_DIR "/third_party/whatwg/index-jis0208.txt";

std::string read_file(std::string_view path) {
  std::ifstream file{std::string(path), std::ios::binary};
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

// The index Shift_JIS pointer of every BMP code point, read from the
// vendored index rather than from the generated table, so that the table is
// checked against its source.
class IndexPointers {
 public:
  IndexPointers() : lowest_(0x10000, -1) {
    std::istringstream index{read_file(kIndexPath)};
    std::string line;
    while (std::getline(index, line)) {
      if (line.empty() || line[0] == '#') continue;
      long pointer = 0;
      unsigned long code_point = 0;
      if (std::sscanf(line.c_str(), " %ld 0x%lx", &pointer, &code_point) != 2) {
        ADD_FAILURE() << "unreadable index line: " << line;
        continue;
      }
      ++lines_;
      const bool excluded = pointer >= 8272 && pointer <= 8835;
      if (excluded || code_point > 0xFFFF) continue;
      long& lowest = lowest_[code_point];
      if (lowest < 0 || pointer < lowest) lowest = pointer;
    }
  }

  int lines() const { return lines_; }

  std::optional<long> pointer(char32_t code_point) const {
    if (code_point > 0xFFFF || lowest_[code_point] < 0) return std::nullopt;
    return lowest_[code_point];
  }

 private:
  std::vector<long> lowest_;
  int lines_ = 0;
};

// The WHATWG Shift_JIS encoder, step by step; nullopt when unmappable.
std::optional<Bytes> whatwg_form(const IndexPointers& index, char32_t cp) {
  if (cp <= 0x80) return Bytes{static_cast<unsigned char>(cp)};
  if (cp == 0xA5) return Bytes{0x5C};
  if (cp == 0x203E) return Bytes{0x7E};
  if (cp >= 0xFF61 && cp <= 0xFF9F) {
    return Bytes{static_cast<unsigned char>(cp - 0xFF61 + 0xA1)};
  }
  if (cp == 0x2212) cp = 0xFF0D;
  const std::optional<long> pointer = index.pointer(cp);
  if (!pointer) return std::nullopt;
  const long lead = *pointer / 188;
  const long trail = *pointer % 188;
  return Bytes{
      static_cast<unsigned char>(lead + (lead < 0x1F ? 0x81 : 0xC1)),
      static_cast<unsigned char>(trail + (trail < 0x3F ? 0x40 : 0x41))};
}

std::optional<Bytes> encode_one(char32_t code_point) {
  unsigned char out[2] = {};
  const std::size_t size = encode_shift_jis(code_point, out);
  if (size == 0) return std::nullopt;
  return Bytes(out, out + size);
}

std::optional<Bytes> encode_text(std::u16string_view text) {
  std::vector<char> out(2 * text.size());
  const std::size_t size = encode_shift_jis(text, out.data());
  if (size == kShiftJisUnmappable) return std::nullopt;
  EXPECT_LE(size, out.size());
  return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
}

std::string hex(char32_t code_point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
  return text;
}

TEST(ShiftJisTest, EveryBmpCodePointFollowsTheWhatwgIndex) {
  const IndexPointers index;
  ASSERT_GT(index.lines(), 7000) << kIndexPath << " is missing or cut short";
  for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
    const std::optional<Bytes> expected = whatwg_form(index, cp);
    ASSERT_EQ(encode_one(cp), expected) << hex(cp);
    const char16_t unit = static_cast<char16_t>(cp);
    ASSERT_EQ(encode_text({&unit, 1}), expected) << hex(cp) << " as text";
  }
}

std::optional<Bytes> encode_field(std::u16string_view text) {
  // Exactly the room the encoder may use: AddressSanitizer sees a write
  // past it.
  std::vector<char> out(2 * text.size());
  const std::size_t size = encode_shift_jis_field(text, out.data());
  if (size == kShiftJisUnmappable) return std::nullopt;
  EXPECT_LE(size, out.size());
  return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
}

// Fields are encoded several units at a time, ASCII runs apart: every code
// unit at every place of a block and of the tail after it, among kana, half-
// width katakana (one byte, not ASCII) and ASCII, against the index.
TEST(ShiftJisTest, EveryBmpCodeUnitAnywhereInAFieldFollowsTheWhatwgIndex) {
  const IndexPointers index;
  ASSERT_GT(index.lines(), 7000) << kIndexPath << " is missing or cut short";
  constexpr std::size_t kLength = 9;
  for (const char16_t filler : {u'\u3042', u'\uFF71', u'a'}) {
    const Bytes filler_form = *whatwg_form(index, filler);
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
      std::optional<Bytes> form = whatwg_form(index, cp);
      if (cp == u'\n' || cp == u'\r') form.reset();
      for (std::size_t at = 0; at < kLength; ++at) {
        std::u16string text(kLength, filler);
        text[at] = static_cast<char16_t>(cp);
        std::optional<Bytes> expected;
        if (form) {
          expected.emplace();
          for (std::size_t i = 0; i < kLength; ++i) {
            const Bytes& part = i == at ? *form : filler_form;
            expected->insert(expected->end(), part.begin(), part.end());
          }
        }
        ASSERT_EQ(encode_field(text), expected)
            << hex(cp) << " at " << at << " among " << hex(filler);
      }
    }
  }
}

TEST(ShiftJisTest, SurrogatesAnywhereInAFieldAreUnmappable) {
  constexpr std::size_t kLength = 17;
  const std::u16string_view surrogates[] = {
      u"\U0001F600", u"\U00020B9F", u"\xD83D", u"\xDE00", u"\xDE00\xD83D"};
  for (const char16_t filler : {u'\u3042', u'a'}) {
    for (const std::u16string_view odd : surrogates) {
      for (std::size_t at = 0; at + odd.size() <= kLength; ++at) {
        std::u16string text(kLength, filler);
        text.replace(at, odd.size(), odd);
        EXPECT_EQ(encode_field(text), std::nullopt)
            << ::testing::PrintToString(text);
      }
    }
  }
}

TEST(ShiftJisTest, CodePointsAboveTheBmpAreUnmappable) {
  for (const char32_t cp : {0x10000u, 0x1F600u, 0x20000u, 0x2A6D6u, 0xFFFFFu,
                            0x10FFFFu, 0x110000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(encode_one(cp), std::nullopt) << hex(cp);
  }
}

TEST(ShiftJisTest, NamedCodePoints) {
  struct Case {
    char32_t code_point;
    std::optional<Bytes> bytes;
  };
  const Case cases[] = {
      {0x0041, Bytes{0x41}},       {0x3042, Bytes{0x82, 0xA0}},
      {0x30A2, Bytes{0x83, 0x41}}, {0xFF71, Bytes{0xB1}},
      {0x00A5, Bytes{0x5C}},       {0x203E, Bytes{0x7E}},
      {0x2212, Bytes{0x81, 0x7C}}, {0x2170, Bytes{0xFA, 0x40}},
      {0x0080, Bytes{0x80}},       {0xFF61, Bytes{0xA1}},
      {0xFF9F, Bytes{0xDF}},       {0x00E9, std::nullopt},
      {0x1F600, std::nullopt},     {0xFFFD, std::nullopt},
      {0xD800, std::nullopt},      {0xDFFF, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_one(c.code_point), c.bytes) << hex(c.code_point);
  }
}

TEST(ShiftJisTest, EncodesText) {
  struct Case {
    std::u16string_view text;
    std::optional<Bytes> bytes;
  };
  const Case cases[] = {
      {u"", Bytes{}},
      {u"C:\\a,b\t~.txt\n", Bytes{'C', ':', '\\', 'a', ',', 'b', '\t', '~', '.',
                                  't', 'x', 't', '\n'}},
      {u"\\\u3042\u30A2\uFF71\u00A5\u203E\u2212\u2170x\n",
       Bytes{0x5C, 0x82, 0xA0, 0x83, 0x41, 0xB1, 0x5C, 0x7E, 0x81, 0x7C, 0xFA,
             0x40, 'x', '\n'}},
      {u"a\u00E9b", std::nullopt},
      {u"a\uFFFDb", std::nullopt},
      {u"a\U0001F600b", std::nullopt},
      {u"\u3042\U00020000", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_text(c.text), c.bytes)
        << ::testing::PrintToString(std::u16string(c.text));
  }
}

// ASCII is copied several units at a time; a unit whose low byte looks like
// ASCII must still be encoded (or refused) wherever it stands in the run.
TEST(ShiftJisTest, NonAsciiUnitAnywhereInAnAsciiRun) {
  const std::u16string ascii = u"abcdefghijk";
  for (std::size_t at = 0; at <= ascii.size(); ++at) {
    std::u16string text = ascii;
    text.insert(at, 1, u'\u3041');  // low byte 0x41
    Bytes expected(ascii.begin(), ascii.end());
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at),
                    {0x82, 0x9F});
    EXPECT_EQ(encode_text(text), expected) << "U+3041 at " << at;

    text[at] = u'\u0141';  // unmappable, low byte 0x41
    EXPECT_EQ(encode_text(text), std::nullopt) << "U+0141 at " << at;
    text[at] = u'\u0080';
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    expected[at] = 0x80;
    EXPECT_EQ(encode_text(text), expected) << "U+0080 at " << at;
  }
}

// A result line's field is the same text but for CR and LF, which stand
// for U+FFFD there, wherever they are in a run copied several at a time.
TEST(ShiftJisTest, LineBreaksAnywhereInAFieldAreUnmappable) {
  const std::u16string ascii = u"abcdefghijk";
  for (std::size_t at = 0; at <= ascii.size(); ++at) {
    for (const std::u16string_view odd : {u"\n", u"\r", u"\u3042\n"}) {
      std::u16string text = ascii;
      text.insert(at, odd);
      std::vector<char> out(2 * text.size());
      EXPECT_EQ(encode_shift_jis_field(text, out.data()), kShiftJisUnmappable)
          << ::testing::PrintToString(text);
      EXPECT_NE(encode_text(text), std::nullopt);
    }
    // Other control characters are encoded as they are.
    std::u16string text = ascii;
    text.insert(at, u"\t\u3042\x0B");
    std::vector<char> out(2 * text.size());
    const std::size_t size = encode_shift_jis_field(text, out.data());
    ASSERT_NE(size, kShiftJisUnmappable) << at;
    EXPECT_EQ(
        Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size)),
        encode_text(text))
        << at;
  }
}

TEST(ShiftJisTest, UnpairedSurrogatesAreUnmappable) {
  const char16_t cases[][3] = {
      {u'a', 0xD83D, u'b'},      // lone high
      {u'a', 0xDE00, u'b'},      // lone low
      {u'a', u'b', 0xD83D},      // high at the end
      {0xDE00, 0xD83D, u'a'},    // low before high is no pair
      {0x3042, 0xDBFF, 0x3042},  // between mappable code points
  };
  for (const auto& text : cases) {
    EXPECT_EQ(encode_text({text, 3}), std::nullopt)
        << hex(text[0]) << " " << hex(text[1]) << " " << hex(text[2]);
  }
}

TEST(ShiftJisTest, TextNeverWritesPastTwiceItsSize) {
  constexpr char kGuard = '\x5A';
  const std::u16string_view cases[] = {
      u"\u3042\u3044\u3046\u2212\u2170",  // every unit takes two bytes
      u"\u3042\u3044\u00E9",              // unmappable after two-byte forms
      u"abcdefghi",                       // ASCII copied in blocks
      u"abcdefgh\uFF71",
  };
  for (const std::u16string_view text : cases) {
    std::vector<char> out(2 * text.size() + 8, kGuard);
    const std::size_t size = encode_shift_jis(text, out.data());
    EXPECT_TRUE(size == kShiftJisUnmappable || size <= 2 * text.size());
    for (std::size_t i = 2 * text.size(); i < out.size(); ++i) {
      EXPECT_EQ(out[i], kGuard) << "byte " << i;
    }
  }
}

TEST(ShiftJisTest, GeneratorReproducesTheCommittedTable) {
  if (std::system("python3 --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not available";
  }
  const std::string output =
      ::testing::TempDir() + "shift_jis_table_regenerated.inc";
  const std::string command = std::string("python3 \"") + QUELP_SOURCE_DIR +
                              "/tools/gen_shift_jis_table.py\" --output \"" +
                              output + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string regenerated = read_file(output);
  std::remove(output.c_str());
  const std::string committed =
      read_file(QUELP_SOURCE_DIR "/src/results/shift_jis_table.inc");
  ASSERT_FALSE(committed.empty());
  EXPECT_TRUE(regenerated == committed)
      << "src/results/shift_jis_table.inc differs from the generator's output";
}

}  // namespace
}  // namespace quelp
