// The ASCII-run copier that UTF-8 and Shift_JIS lines share: below U+0080
// both encodings are the unit's own byte. Inline, since both take it for
// every run of every field.
#pragma once

#include <cstddef>

#include "os/compiler.h"

namespace quelp::ascii_run {

// Paths are mostly ASCII, also in Japanese trees (drive, separators, many
// folder names), so runs of ASCII are handled eight units at a time.
#if QUELP_HAVE_SSE2
inline constexpr std::size_t kBlock = 8;

inline __m128i load_block(const char16_t* units) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
}

// The 0xFF80 mask catches every unit of 0x80 or more.
inline bool block_is_ascii(__m128i block) {
  const __m128i high = _mm_and_si128(block, _mm_set1_epi16(-0x80));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) ==
         0xFFFF;
}

// Whether ASCII units packed into bytes hold a CR or an LF. Testing the
// packed bytes, which a run stores anyway, takes half the work of testing
// the units.
inline bool has_line_break(__m128i bytes) {
  const __m128i lf = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
  const __m128i cr = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
  return _mm_movemask_epi8(_mm_or_si128(lf, cr)) != 0;
}
#endif

// A unit that a run copies as one byte: ASCII and, in a result line's field
// (kField), neither CR nor LF, which would end the line early.
template <bool kField>
bool is_plain(char16_t unit) {
  if constexpr (kField) {
    // U+000E..U+007F in one comparison; below them, all but CR and LF.
    if (static_cast<char16_t>(unit - 0x0E) < 0x72) return true;
    return unit < 0x0E && unit != u'\n' && unit != u'\r';
  }
  return unit < 0x80;
}

// Copies the plain units at the front of [unit, end) to `out`, one byte
// each; returns where they stop and advances `out`. kFront is for the run
// at a field's front, which is often the whole field: its last few units
// are then worth a block of their own.
template <bool kField, bool kFront = false>
const char16_t* copy_plain_run(const char16_t* unit, const char16_t* end,
                               char*& out) {
#if QUELP_HAVE_SSE2
  // A field that starts past ASCII (a Japanese name, as a rule) has no run
  // to try blocks on.
  if (kFront && unit != end && *unit >= 0x80) return unit;
  const char16_t* const start = unit;
  while (static_cast<std::size_t>(end - unit) >= 2 * kBlock) {
    const __m128i low = load_block(unit);
    const __m128i high = load_block(unit + kBlock);
    if (!block_is_ascii(_mm_or_si128(low, high))) break;
    const __m128i bytes = _mm_packus_epi16(low, high);
    if (kField && has_line_break(bytes)) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    unit += 2 * kBlock;
    out += 2 * kBlock;
  }
  if (static_cast<std::size_t>(end - unit) >= kBlock) {
    const __m128i block = load_block(unit);
    if (block_is_ascii(block)) {
      const __m128i bytes = _mm_packus_epi16(block, block);
      if (!kField || !has_line_break(bytes)) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
        unit += kBlock;
        out += kBlock;
      }
    }
  }
  // The last few units after a copied block are taken as the block that
  // ends there: its front is units already copied, one byte each, so
  // storing it again changes nothing before them.
  const auto left = static_cast<std::size_t>(end - unit);
  if (kFront && unit != start && left - 1 < kBlock - 1) {
    const __m128i block = load_block(end - kBlock);
    if (block_is_ascii(block)) {
      const __m128i bytes = _mm_packus_epi16(block, block);
      if (!kField || !has_line_break(bytes)) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + left - kBlock),
                         bytes);
        out += left;
        return end;
      }
    }
  }
#endif
  while (unit != end && is_plain<kField>(*unit)) {
    *out++ = static_cast<char>(*unit++);
  }
  return unit;
}

}  // namespace quelp::ascii_run
