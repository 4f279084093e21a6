// Strict UTF-16 decoding, the lossy conversion to UTF-8 and a result line's
// field, against a reference that decodes one code point at a time.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "paths/text.h"
#include "support/text_util.h"

namespace {

void put_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The lossy UTF-8 form and whether the text was well-formed.
std::string reference(std::u16string_view text, bool& well_formed) {
  std::string out;
  well_formed = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      put_utf8(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00), out);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      well_formed = false;
      put_utf8(0xFFFD, out);
    } else {
      put_utf8(unit, out);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const quelp::fuzz::Units units(data, size);
  const std::u16string_view text = units.view();
  bool well_formed = false;
  const std::string expected = reference(text, well_formed);

  QUELP_FUZZ_CHECK(quelp::is_well_formed(text) == well_formed);
  std::string lossy = "prefix";
  quelp::append_utf8_lossy(text, lossy);
  QUELP_FUZZ_CHECK(lossy == "prefix" + expected);
  QUELP_FUZZ_CHECK(quelp::testing::utf8_lossy_length(text) == expected.size());

  std::string strict = "prefix";
  const bool decoded = quelp::decode_strict(text, strict);
  QUELP_FUZZ_CHECK(decoded == well_formed);
  QUELP_FUZZ_CHECK(strict == (decoded ? "prefix" + expected : "prefix"));

  bool ascii = true;
  for (const char16_t unit : text) ascii = ascii && unit < 0x80;
  QUELP_FUZZ_CHECK(quelp::testing::is_ascii(text) == ascii);

  // A field is the lossy form with each CR and LF (one byte each there) as
  // U+FFFD.
  std::string field_expected;
  for (const char byte : expected) {
    if (byte == '\n' || byte == '\r') {
      field_expected += "\xEF\xBF\xBD";
    } else {
      field_expected += byte;
    }
  }
  std::string field = "prefix";
  quelp::append_utf8_field(text, field);
  QUELP_FUZZ_CHECK(field == "prefix" + field_expected);
  return 0;
}
