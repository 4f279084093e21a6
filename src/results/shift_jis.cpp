#include "results/shift_jis.h"

#include <cstdint>

#include "paths/ascii_run.h"

namespace quelp {
namespace {

#include "results/shift_jis_table.inc"

// The table's form of a code point from U+0080 to U+FFFF: 0 when it has none
// (no real form is 0), a single byte below 0x100, else lead << 8 | trail.
inline std::uint16_t look_up(char16_t code_point) {
  return kShiftJisForms[kShiftJisBlockStart[code_point >> 6] +
                        (code_point & 63)];
}

std::size_t put_form(std::uint16_t form, char* out) {
  if (form < 0x100) {
    out[0] = static_cast<char>(form);
    return 1;
  }
  out[0] = static_cast<char>(form >> 8);
  out[1] = static_cast<char>(form & 0xFF);
  return 2;
}

}  // namespace

std::size_t encode_shift_jis_field(std::u16string_view text,
                                   char* out) noexcept {
  const char16_t* unit = text.data();
  const char16_t* const end = unit + text.size();
  std::size_t written = 0;
  while (true) {
    // Below U+0080 Shift_JIS is ASCII, the same bytes as UTF-8.
    char* cursor = out + written;
    const char16_t* const run_end =
        ascii_run::copy_plain_run<true>(unit, end, cursor);
    written += static_cast<std::size_t>(run_end - unit);
    unit = run_end;
    if (unit == end) return written;
    // The run stops at a unit below 0x80 only for a CR or an LF.
    if (*unit < 0x80) return kShiftJisUnmappable;
    // Surrogates need no pairing: a lone one stands for U+FFFD and a pair for
    // a code point above U+FFFF, neither has a form, and the table has none
    // for U+D800..U+DFFF.
    do {
      const std::uint16_t form = look_up(*unit++);
      if (form == 0) return kShiftJisUnmappable;
      written += put_form(form, out + written);
    } while (unit != end && *unit >= 0x80);
  }
}

}  // namespace quelp
