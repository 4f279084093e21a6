// Shift_JIS forms of one code point and of a whole text, CR and LF
// included, for tests, fuzzers and benchmarks. The library itself encodes
// only result-line fields; these are built on that encoder.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "results/shift_jis.h"

namespace quelp::testing {

// 1 or 2 bytes written to out, or 0 when Shift_JIS has no form.
inline std::size_t encode_shift_jis(char32_t code_point, unsigned char out[2]) {
  if (code_point < 0x80) {
    out[0] = static_cast<unsigned char>(code_point);
    return 1;
  }
  if (code_point > 0xFFFF) return 0;
  const char16_t unit = static_cast<char16_t>(code_point);
  char bytes[2];
  const std::size_t size = encode_shift_jis_field({&unit, 1}, bytes);
  if (size == kShiftJisUnmappable) return 0;
  std::memcpy(out, bytes, size);
  return size;
}

// As encode_shift_jis_field, with CR and LF as their own bytes.
inline std::size_t encode_shift_jis(std::u16string_view text, char* out) {
  std::size_t written = 0;
  for (;;) {
    const std::size_t line_break = text.find_first_of(u"\r\n");
    const std::size_t size =
        encode_shift_jis_field(text.substr(0, line_break), out + written);
    if (size == kShiftJisUnmappable) return size;
    written += size;
    if (line_break == std::u16string_view::npos) return written;
    out[written++] = static_cast<char>(text[line_break]);
    text.remove_prefix(line_break + 1);
  }
}

}  // namespace quelp::testing
