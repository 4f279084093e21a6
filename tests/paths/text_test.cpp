#include "paths/text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text_util.h"

namespace quelp {
namespace {

using testing::is_ascii;
using testing::utf8_lossy_length;

struct TextCase {
  std::u16string text;
  bool well_formed;
  std::string lossy_utf8;
};

class Utf16Text : public ::testing::TestWithParam<TextCase> {};

TEST_P(Utf16Text, DecodesStrictlyOrWithReplacement) {
  const TextCase& c = GetParam();
  std::string strict = "keep";
  EXPECT_EQ(decode_strict(c.text, strict), c.well_formed);
  EXPECT_EQ(strict, c.well_formed ? "keep" + c.lossy_utf8 : "keep");

  std::string lossy;
  append_utf8_lossy(c.text, lossy);
  EXPECT_EQ(lossy, c.lossy_utf8);
  EXPECT_EQ(utf8_lossy_length(c.text), c.lossy_utf8.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16Text,
    ::testing::Values(
        TextCase{u"", true, ""}, TextCase{u"abc", true, "abc"},
        TextCase{u"\u00e9\u3042", true, "\xC3\xA9\xE3\x81\x82"},
        TextCase{u"\U0001F600", true, "\xF0\x9F\x98\x80"},
        TextCase{std::u16string{u'a', char16_t(0xD800)}, false,
                 "a\xEF\xBF\xBD"},
        TextCase{std::u16string{char16_t(0xDC00), u'b'}, false,
                 "\xEF\xBF\xBD"
                 "b"},
        // A high surrogate followed by another high one: both unpaired.
        TextCase{std::u16string{char16_t(0xD800), char16_t(0xD800)}, false,
                 "\xEF\xBF\xBD\xEF\xBF\xBD"},
        TextCase{std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}, true,
                 "\xF4\x8F\xBF\xBF"}));

// ASCII runs are taken in blocks: one other unit (or pair) at every
// position of texts that end inside, at and past a block's edge.
TEST(Utf16Text, AnyUnitInsideAnAsciiRunIsSeen) {
  struct Odd {
    std::u16string units;
    std::string utf8;
    bool well_formed;
  };
  const Odd odds[] = {
      {u"\u0080", "\xC2\x80", true},
      {u"\u0100", "\xC4\x80", true},
      {u"\u3042", "\xE3\x81\x82", true},
      {u"\uFFFF", "\xEF\xBF\xBF", true},
      {u"\U0001F600", "\xF0\x9F\x98\x80", true},
      {std::u16string{char16_t(0xD800)}, "\xEF\xBF\xBD", false},
      {std::u16string{char16_t(0xDFFF)}, "\xEF\xBF\xBD", false},
  };
  for (const Odd& odd : odds) {
    for (std::size_t size = 0; size <= 40; ++size) {
      for (std::size_t at = 0; at <= size; ++at) {
        const std::u16string text = std::u16string(at, u'a') + odd.units +
                                    std::u16string(size - at, u'\x7F');
        const std::string expected =
            std::string(at, 'a') + odd.utf8 + std::string(size - at, '\x7F');
        std::string out = "x";
        append_utf8_lossy(text, out);
        ASSERT_EQ(out, "x" + expected) << size << " " << at;
        // A result line's field differs only in CR and LF.
        std::string field = "x";
        append_utf8_field(text, field);
        ASSERT_EQ(field, "x" + expected) << size << " " << at;
        ASSERT_EQ(utf8_lossy_length(text), expected.size())
            << size << " " << at;
        ASSERT_FALSE(is_ascii(text)) << size << " " << at;
        ASSERT_EQ(is_well_formed(text), odd.well_formed) << size << " " << at;
      }
      const std::u16string ascii(size, u'\x7F');
      EXPECT_TRUE(is_ascii(ascii)) << size;
      std::string out;
      append_utf8_lossy(ascii, out);
      EXPECT_EQ(out, std::string(size, '\x7F')) << size;
    }
  }
}

// Runs of three-byte units are taken in blocks too: one other unit (or pair)
// at every position of such runs that end inside, at and past a block's
// edge, the run cycling through the edges of the three-byte range.
TEST(Utf16Text, AnyUnitInsideAThreeByteRunIsSeen) {
  struct Unit {
    std::u16string units;
    std::string utf8;
  };
  const Unit run[] = {
      {u"\u3042", "\xE3\x81\x82"}, {u"\u0800", "\xE0\xA0\x80"},
      {u"\uD7FF", "\xED\x9F\xBF"}, {u"\uE000", "\xEE\x80\x80"},
      {u"\uFFFF", "\xEF\xBF\xBF"}, {u"\u9FA0", "\xE9\xBE\xA0"},
  };
  const Unit odds[] = {
      {u"a", "a"},
      {u"\u07FF", "\xDF\xBF"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string{char16_t(0xD800)}, "\xEF\xBF\xBD"},
      {std::u16string{char16_t(0xDFFF)}, "\xEF\xBF\xBD"},
      {u"\n", "\xEF\xBF\xBD"},
  };
  for (const Unit& odd : odds) {
    for (std::size_t size = 0; size <= 40; ++size) {
      for (std::size_t at = 0; at <= size; ++at) {
        std::u16string text;
        std::string expected;
        for (std::size_t i = 0; i <= size; ++i) {
          const Unit& unit = i == at ? odd : run[i % std::size(run)];
          text += unit.units;
          expected += unit.utf8;
        }
        std::string field = "x";
        append_utf8_field(text, field);
        ASSERT_EQ(field, "x" + expected) << size << " " << at;
        // Written in place, into room for three bytes per unit.
        std::string room(3 * text.size(), '\0');
        room.resize(put_utf8_field(text, room.data()));
        ASSERT_EQ(room, expected) << size << " " << at;
      }
    }
  }
}

// In a result line's field a CR or LF becomes U+FFFD wherever it stands,
// inside, at and past a block's edge, and takes the field off the ASCII
// path; elsewhere both stay as they are.
TEST(Utf16Text, LineBreaksAnywhereInAFieldBecomeReplacements) {
  for (const char16_t line_break : {u'\n', u'\r'}) {
    for (std::size_t size = 0; size <= 40; ++size) {
      for (std::size_t at = 0; at <= size; ++at) {
        std::u16string text = std::u16string(at, u'a') + line_break +
                              std::u16string(size - at, u'\t');
        const std::string tail(size - at, '\t');
        std::string field = "x";
        append_utf8_field(text, field);
        ASSERT_EQ(field, "x" + std::string(at, 'a') + "\xEF\xBF\xBD" + tail)
            << size << " " << at;
        std::string lossy;
        append_utf8_lossy(text, lossy);
        ASSERT_EQ(lossy,
                  std::string(at, 'a') + static_cast<char>(line_break) + tail);
        // And after a non-ASCII character, off the ASCII path.
        text.insert(0, 1, u'\u3042');
        field.clear();
        append_utf8_field(text, field);
        ASSERT_EQ(field,
                  "\xE3\x81\x82" + std::string(at, 'a') + "\xEF\xBF\xBD" + tail)
            << size << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace quelp
