#include "paths/text.h"

#include <gtest/gtest.h>

#include <string>

namespace quelp {
namespace {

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

}  // namespace
}  // namespace quelp
