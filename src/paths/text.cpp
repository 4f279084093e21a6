#include "paths/text.h"

#include "os/compiler.h"
#include "paths/ascii_run.h"

namespace quelp {
namespace {

using ascii_run::copy_plain_run;
#if QUELP_HAVE_SSE2
using ascii_run::kBlock;
using ascii_run::load_block;
#endif

// Writes one code point as UTF-8 at `out`; returns the byte count.
inline std::size_t put_utf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

constexpr char32_t kReplacement = 0xFFFD;

// Reads the code point at `unit`, advancing it; an unpaired surrogate comes
// back as itself so the caller decides what it means.
char32_t next_code_point(const char16_t*& unit, const char16_t* end) {
  const char16_t first = *unit++;
  if (is_high_surrogate(first) && unit != end && is_low_surrogate(*unit)) {
    const char16_t low = *unit++;
    return 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) +
           (static_cast<char32_t>(low) - 0xDC00);
  }
  return first;
}

bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

#if QUELP_HAVE_SSE2
bool block_has_surrogate(const char16_t* units) {
  const __m128i top = _mm_and_si128(load_block(units), _mm_set1_epi16(-0x800));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(
             top, _mm_set1_epi16(static_cast<short>(0xD800)))) != 0;
}

// Eight units that are all three bytes in UTF-8 (U+0800 and up, no
// surrogate), from `unit`, at `out`: each unit's bytes are made in a 32-bit
// lane, two lanes are joined into six bytes of a 64-bit one, and those are
// stored six bytes apart. Each store writes two bytes past its six, which
// the next store (or the caller's next unit) overwrites, so the caller
// leaves at least one unit after the block. False, and nothing written,
// when a unit is of another kind.
bool put_three_byte_block(const char16_t* unit, char* out) {
  const __m128i units = load_block(unit);
  const __m128i top = _mm_and_si128(units, _mm_set1_epi16(-0x800));
  const __m128i other = _mm_or_si128(
      _mm_cmpeq_epi16(top, _mm_setzero_si128()),
      _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800))));
  if (_mm_movemask_epi8(other) != 0) return false;
  const __m128i continuation = _mm_set1_epi16(0x80);
  const __m128i six_bits = _mm_set1_epi16(0x3F);
  const __m128i lead =
      _mm_or_si128(_mm_srli_epi16(units, 12), _mm_set1_epi16(0xE0));
  const __m128i middle = _mm_or_si128(
      _mm_and_si128(_mm_srli_epi16(units, 6), six_bits), continuation);
  const __m128i last =
      _mm_or_si128(_mm_and_si128(units, six_bits), continuation);
  const __m128i first_two = _mm_or_si128(lead, _mm_slli_epi16(middle, 8));
  const __m128i even_lanes = _mm_set_epi32(0, -1, 0, -1);
  char* at = out;
  for (const __m128i lanes : {_mm_unpacklo_epi16(first_two, last),
                              _mm_unpackhi_epi16(first_two, last)}) {
    const __m128i joined =
        _mm_or_si128(_mm_and_si128(lanes, even_lanes),
                     _mm_srli_epi64(_mm_andnot_si128(even_lanes, lanes), 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), joined);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 6),
                     _mm_srli_si128(joined, 8));
    at += 12;
  }
  return true;
}
#endif

}  // namespace

bool is_well_formed(PathView text) {
  const char16_t* unit = text.data();
  const char16_t* const end = unit + text.size();
#if QUELP_HAVE_SSE2
  // Surrogates are rare in names: a text of a block or more without any is
  // passed over whole, its last block overlapping the one before it. The
  // units are then tested one by one only from the first block that holds
  // one; the block before it holds none, so no pair is cut.
  if (text.size() >= kBlock) {
    while (static_cast<std::size_t>(end - unit) >= kBlock &&
           !block_has_surrogate(unit)) {
      unit += kBlock;
    }
    if (unit == end || (static_cast<std::size_t>(end - unit) < kBlock &&
                        !block_has_surrogate(end - kBlock))) {
      return true;
    }
  }
#endif
  for (; unit != end; ++unit) {
    if ((*unit & 0xF800) != 0xD800) continue;
    if (is_low_surrogate(*unit)) return false;
    if (unit + 1 == end || !is_low_surrogate(unit[1])) return false;
    ++unit;
  }
  return true;
}

bool decode_strict(PathView text, std::string& out) {
  if (!is_well_formed(text)) return false;
  append_utf8_lossy(text, out);
  return true;
}

namespace {

// Writes the units from `unit` on as UTF-8 at `cursor`, each unpaired
// surrogate (and with kField each CR and LF) as U+FFFD, in one pass: plain
// runs are copied as they are found. No unit gives more than three bytes (a
// pair gives four for two), which the caller has room for. Returns the end.
template <bool kField>
char* put_utf8_units(const char16_t* unit, const char16_t* const end,
                     char* cursor) {
  unit = copy_plain_run<kField, true>(unit, end, cursor);
  while (unit != end) {
    // Kana and kanji, the bulk of a Japanese name, are three bytes each
    // and need no pairing: they take the short way, eight at a time while
    // a unit follows the block.
#if QUELP_HAVE_SSE2
    while (static_cast<std::size_t>(end - unit) > kBlock &&
           put_three_byte_block(unit, cursor)) {
      unit += kBlock;
      cursor += 3 * kBlock;
    }
#endif
    for (char16_t u = *unit; u >= 0x800 && (u < 0xD800 || u > 0xDFFF);
         u = *unit) {
      cursor[0] = static_cast<char>(0xE0 | (u >> 12));
      cursor[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      cursor[2] = static_cast<char>(0x80 | (u & 0x3F));
      cursor += 3;
      if (++unit == end) break;
    }
    if (unit == end) break;
    if (kField && (*unit == u'\n' || *unit == u'\r')) {
      ++unit;
      cursor += put_utf8(kReplacement, cursor);
    }
    while (unit != end && *unit >= 0x80) {
      const char32_t cp = next_code_point(unit, end);
      cursor += put_utf8(is_surrogate(cp) ? kReplacement : cp, cursor);
    }
    unit = copy_plain_run<kField>(unit, end, cursor);
  }
  return cursor;
}

// Appends `text` as put_utf8_units writes it.
template <bool kField>
void append_utf8(PathView text, std::string& out) {
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  // Room for the ASCII case first, which is exact for it.
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char* cursor = out.data() + start;
  const char16_t* unit = copy_plain_run<kField, true>(begin, end, cursor);
  if (unit == end) return;
  const auto written = static_cast<std::size_t>(cursor - out.data());
  out.resize(written + 3 * static_cast<std::size_t>(end - unit));
  cursor = put_utf8_units<kField>(unit, end, out.data() + written);
  out.resize(static_cast<std::size_t>(cursor - out.data()));
}

}  // namespace

void append_utf8_lossy(PathView text, std::string& out) {
  append_utf8<false>(text, out);
}

void append_utf8_field(PathView text, std::string& out) {
  append_utf8<true>(text, out);
}

std::size_t put_utf8_field(PathView text, char* out) {
  return static_cast<std::size_t>(
      put_utf8_units<true>(text.data(), text.data() + text.size(), out) - out);
}

std::size_t terminated_length(const char16_t* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

}  // namespace quelp
