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

// True when one of the four 16-bit lanes of `four` (each below 0x80) is a
// CR or an LF. A lane equal to the unit is a zero lane of the XOR, the only
// one whose top bit adding 0x7FFF leaves clear; no lane carries into the
// next.
bool has_line_break(std::uint64_t four) {
  constexpr std::uint64_t kOnes = 0x0001000100010001;
  constexpr std::uint64_t kHigh = kOnes * 0x8000;
  const std::uint64_t lf = (four ^ (kOnes * u'\n')) + kOnes * 0x7FFF;
  const std::uint64_t cr = (four ^ (kOnes * u'\r')) + kOnes * 0x7FFF;
  return (lf & cr & kHigh) != kHigh;
}

// A unit that a run copies as one byte: ASCII and, in a result line's field
// (kField), neither CR nor LF.
template <bool kField>
bool is_plain(char16_t unit) {
  if constexpr (kField) {
    // U+000E..U+007F in one comparison; below them, all but CR and LF.
    if (static_cast<char16_t>(unit - 0x0E) < 0x72) return true;
    return unit < 0x0E && unit != u'\n' && unit != u'\r';
  }
  return unit < 0x80;
}

// Copies the plain run at the front of [unit, end) to out and returns where
// it stops, adding the bytes copied to written. Four units are tested at
// once: a 0xFF80 mask on each 16-bit lane is the same in either byte order.
template <bool kField>
const char16_t* copy_plain_run(const char16_t* unit, const char16_t* end,
                               char* out, std::size_t& written) {
  constexpr std::uint64_t kNonAscii = 0xFF80FF80FF80FF80;
  const char16_t* const start = unit;
  while (end - unit >= 4) {
    std::uint64_t four;
    std::memcpy(&four, unit, sizeof four);
    if ((four & kNonAscii) != 0) break;
    if (kField && has_line_break(four)) break;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(unit[i]);
    unit += 4;
    out += 4;
  }
  while (unit != end && is_plain<kField>(*unit)) {
    *out++ = static_cast<char>(*unit++);
  }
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

namespace {

template <bool kField>
std::size_t encode_text(std::u16string_view text, char* out) {
  const char16_t* unit = text.data();
  const char16_t* const end = unit + text.size();
  std::size_t written = 0;
  while (true) {
    unit = copy_plain_run<kField>(unit, end, out + written, written);
    if (unit == end) return written;
    // Only a field stops at a unit below 0x80: a CR or an LF.
    if (kField && *unit < 0x80) return kShiftJisUnmappable;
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

}  // namespace

std::size_t encode_shift_jis(std::u16string_view text, char* out) noexcept {
  return encode_text<false>(text, out);
}

std::size_t encode_shift_jis_field(std::u16string_view text,
                                   char* out) noexcept {
  return encode_text<true>(text, out);
}

}  // namespace quelp
