// The Shift_JIS encoder against the WHATWG index it was generated from:
// every code point, and whole texts written into a block of exactly the
// size the encoder may use.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "results/shift_jis.h"
#include "support/shift_jis_forms.h"

namespace {

// The lowest index Shift_JIS pointer of each BMP code point, or -1.
const std::vector<long>& pointers() {
  static const std::vector<long> table = [] {
    std::vector<long> lowest(0x10000, -1);
    std::FILE* index = std::fopen(QUELP_WHATWG_INDEX, "r");
    QUELP_FUZZ_CHECK(index != nullptr);
    char line[256];
    int lines = 0;
    while (std::fgets(line, sizeof line, index) != nullptr) {
      long pointer = 0;
      unsigned long code_point = 0;
      if (line[0] == '#' ||
          std::sscanf(line, " %ld 0x%lx", &pointer, &code_point) != 2) {
        continue;
      }
      ++lines;
      if ((pointer >= 8272 && pointer <= 8835) || code_point > 0xFFFF) continue;
      long& slot = lowest[code_point];
      if (slot < 0 || pointer < slot) slot = pointer;
    }
    std::fclose(index);
    QUELP_FUZZ_CHECK(lines > 7000);
    return lowest;
  }();
  return table;
}

// The encoder's steps as the standard gives them; nothing when unmappable.
std::optional<std::string> expected_form(char32_t cp) {
  if (cp <= 0x80) return std::string(1, static_cast<char>(cp));
  if (cp == 0xA5) return std::string("\x5C");
  if (cp == 0x203E) return std::string("\x7E");
  if (cp >= 0xFF61 && cp <= 0xFF9F) {
    return std::string(1, static_cast<char>(cp - 0xFF61 + 0xA1));
  }
  if (cp == 0x2212) cp = 0xFF0D;
  if (cp > 0xFFFF || pointers()[cp] < 0) return std::nullopt;
  const long lead = pointers()[cp] / 188;
  const long trail = pointers()[cp] % 188;
  std::string bytes;
  bytes += static_cast<char>(lead + (lead < 0x1F ? 0x81 : 0xC1));
  bytes += static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x41));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const quelp::fuzz::Units units(data, size);
  const std::u16string_view text = units.view();

  // Surrogates, paired or not, have no form, and neither has anything above
  // U+FFFF: a text is unmappable as soon as one of its units is.
  std::optional<std::string> expected = std::string();
  for (const char16_t unit : text) {
    unsigned char one[2] = {0, 0};
    const std::size_t written = quelp::testing::encode_shift_jis(unit, one);
    const std::optional<std::string> form = expected_form(unit);
    QUELP_FUZZ_CHECK(written == (form ? form->size() : 0));
    if (form) {
      QUELP_FUZZ_CHECK(std::string(reinterpret_cast<char*>(one), written) ==
                       *form);
    }
    if (!form || (unit >= 0xD800 && unit <= 0xDFFF)) {
      expected.reset();
    } else if (expected) {
      *expected += *form;
    }
  }
  // Exactly the 2 * size bytes the encoder may use: a write past them is an
  // AddressSanitizer report.
  const std::unique_ptr<char[]> out(new char[2 * text.size()]);
  const std::size_t written = quelp::testing::encode_shift_jis(text, out.get());
  if (expected) {
    QUELP_FUZZ_CHECK(written == expected->size());
    QUELP_FUZZ_CHECK(std::string(out.get(), written) == *expected);
  } else {
    QUELP_FUZZ_CHECK(written == quelp::kShiftJisUnmappable);
  }
  // A result line's field: the same, but a CR or LF makes it unmappable.
  if (text.find_first_of(u"\r\n") != std::u16string_view::npos) {
    expected.reset();
  }
  const std::size_t field = quelp::encode_shift_jis_field(text, out.get());
  if (expected) {
    QUELP_FUZZ_CHECK(field == expected->size());
    QUELP_FUZZ_CHECK(std::string(out.get(), field) == *expected);
  } else {
    QUELP_FUZZ_CHECK(field == quelp::kShiftJisUnmappable);
  }
  return 0;
}
