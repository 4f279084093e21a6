#include "results/shift_jis.h"

#include <cstdint>
#include <cstring>

namespace quelp {
namespace {

#include "results/shift_jis_table.inc"

// The table's form of a code point from U+0080 to U+FFFF: 0 when it has none
// (no real form is 0), a single byte below 0x100, else lead << 8 | trail.
inline std::uint16_t look_up(char16_t code_point) {
  return kShiftJisForms[kShiftJisBlockStart[code_point >> 6] +
                        (code_point & 63)];
}

// Copies the ASCII run at the front of [unit, end) to out and returns where
// it stops, adding the bytes copied to written. Four units are tested at
// once: a 0xFF80 mask on each 16-bit lane is the same in either byte order.
const char16_t* copy_ascii_run(const char16_t* unit, const char16_t* end,
                               char* out, std::size_t& written) {
  constexpr std::uint64_t kNonAscii = 0xFF80FF80FF80FF80;
  const char16_t* const start = unit;
  while (end - unit >= 4) {
    std::uint64_t four;
    std::memcpy(&four, unit, sizeof four);
    if ((four & kNonAscii) != 0) break;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(unit[i]);
    unit += 4;
    out += 4;
  }
  while (unit != end && *unit < 0x80) *out++ = static_cast<char>(*unit++);
  written += static_cast<std::size_t>(unit - start);
  return unit;
}

template <typename Byte>
std::size_t put_form(std::uint16_t form, Byte* out) {
  if (form < 0x100) {
    out[0] = static_cast<Byte>(form);
    return 1;
  }
  out[0] = static_cast<Byte>(form >> 8);
  out[1] = static_cast<Byte>(form & 0xFF);
  return 2;
}

}  // namespace

std::size_t encode_shift_jis(char32_t code_point,
                             unsigned char out[2]) noexcept {
  if (code_point < 0x80) {
    out[0] = static_cast<unsigned char>(code_point);
    return 1;
  }
  if (code_point > 0xFFFF) return 0;
  const std::uint16_t form = look_up(static_cast<char16_t>(code_point));
  return form == 0 ? 0 : put_form(form, out);
}

std::size_t encode_shift_jis(std::u16string_view text, char* out) noexcept {
  const char16_t* unit = text.data();
  const char16_t* const end = unit + text.size();
  std::size_t written = 0;
  while (true) {
    unit = copy_ascii_run(unit, end, out + written, written);
    if (unit == end) return written;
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
