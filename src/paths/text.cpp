#include "paths/text.h"

#include "os/compiler.h"

namespace quelp {
namespace {

// Paths are mostly ASCII, also in Japanese trees (drive, separators, many
// folder names), so runs of ASCII are handled eight units at a time.
#if QUELP_HAVE_SSE2
inline constexpr std::size_t kBlock = 8;

__m128i load_block(const char16_t* units) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
}

// The 0xFF80 mask catches every unit of 0x80 or more.
bool block_is_ascii(__m128i block) {
  const __m128i high = _mm_and_si128(block, _mm_set1_epi16(-0x80));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) ==
         0xFFFF;
}

// Whether ASCII units packed into bytes hold a CR or an LF. Testing the
// packed bytes, which a run stores anyway, takes half the work of testing
// the units.
bool has_line_break(__m128i bytes) {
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
// each; returns where they stop and advances `out`.
template <bool kField>
const char16_t* copy_plain_run(const char16_t* unit, const char16_t* end,
                               char*& out) {
#if QUELP_HAVE_SSE2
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
#endif
  while (unit != end && is_plain<kField>(*unit)) {
    *out++ = static_cast<char>(*unit++);
  }
  return unit;
}

// Where the ASCII units at the front of [unit, end) stop.
const char16_t* skip_ascii_run(const char16_t* unit, const char16_t* end) {
#if QUELP_HAVE_SSE2
  while (static_cast<std::size_t>(end - unit) >= kBlock &&
         block_is_ascii(load_block(unit))) {
    unit += kBlock;
  }
#endif
  while (unit != end && *unit < 0x80) ++unit;
  return unit;
}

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

// Reads the code point at `i`, advancing `i`; an unpaired surrogate comes
// back as itself so the caller decides what it means.
char32_t next_code_point(PathView text, std::size_t& i) {
  const char16_t unit = text[i++];
  if (is_high_surrogate(unit) && i < text.size() && is_low_surrogate(text[i])) {
    const char16_t low = text[i++];
    return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
           (static_cast<char32_t>(low) - 0xDC00);
  }
  return unit;
}

bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

std::size_t utf8_size(char32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  return 4;
}

}  // namespace

bool is_well_formed(PathView text) {
  const char16_t* unit = text.data();
  const char16_t* const end = unit + text.size();
#if QUELP_HAVE_SSE2
  // Surrogates are rare in names: blocks without any are passed over.
  while (static_cast<std::size_t>(end - unit) >= kBlock) {
    const __m128i top = _mm_and_si128(load_block(unit), _mm_set1_epi16(-0x800));
    const __m128i surrogate =
        _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800)));
    if (_mm_movemask_epi8(surrogate) != 0) break;
    unit += kBlock;
  }
#endif
  for (; unit != end; ++unit) {
    if (is_low_surrogate(*unit)) return false;
    if (is_high_surrogate(*unit)) {
      if (unit + 1 == end || !is_low_surrogate(unit[1])) return false;
      ++unit;
    }
  }
  return true;
}

bool decode_strict(PathView text, std::string& out) {
  if (!is_well_formed(text)) return false;
  append_utf8_lossy(text, out);
  return true;
}

std::size_t utf8_lossy_length(PathView text) {
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  std::size_t length = 0;
  const char16_t* unit = begin;
  while (unit != end) {
    const char16_t* const run_end = skip_ascii_run(unit, end);
    length += static_cast<std::size_t>(run_end - unit);
    std::size_t i = static_cast<std::size_t>(run_end - begin);
    while (i < text.size() && text[i] >= 0x80) {
      const char32_t cp = next_code_point(text, i);
      length += is_surrogate(cp) ? 3 : utf8_size(cp);
    }
    unit = begin + i;
  }
  return length;
}

namespace {

// Appends `text` as UTF-8, each unpaired surrogate (and with kField each CR
// and LF) as U+FFFD, in one pass: plain runs are copied as they are found.
template <bool kField>
void append_utf8(PathView text, std::string& out) {
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  // Room for the ASCII case first, which is exact for it.
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char* cursor = out.data() + start;
  const char16_t* unit = copy_plain_run<kField>(begin, end, cursor);
  if (unit == end) return;
  // No unit gives more than three bytes (a pair gives four for two).
  const auto written = static_cast<std::size_t>(cursor - out.data());
  out.resize(written + 3 * static_cast<std::size_t>(end - unit));
  cursor = out.data() + written;
  while (unit != end) {
    // Kana and kanji, the bulk of a Japanese name, are three bytes each
    // and need no pairing: they take the short way.
    for (char16_t u = *unit; u >= 0x800 && (u < 0xD800 || u > 0xDFFF);
         u = *unit) {
      cursor[0] = static_cast<char>(0xE0 | (u >> 12));
      cursor[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      cursor[2] = static_cast<char>(0x80 | (u & 0x3F));
      cursor += 3;
      if (++unit == end) break;
    }
    if (unit == end) break;
    std::size_t i = static_cast<std::size_t>(unit - begin);
    if (kField && (text[i] == u'\n' || text[i] == u'\r')) {
      ++i;
      cursor += put_utf8(kReplacement, cursor);
    }
    while (i < text.size() && text[i] >= 0x80) {
      const char32_t cp = next_code_point(text, i);
      cursor += put_utf8(is_surrogate(cp) ? kReplacement : cp, cursor);
    }
    unit = copy_plain_run<kField>(begin + i, end, cursor);
  }
  out.resize(static_cast<std::size_t>(cursor - out.data()));
}

}  // namespace

void append_utf8_lossy(PathView text, std::string& out) {
  append_utf8<false>(text, out);
}

void append_utf8_field(PathView text, std::string& out) {
  append_utf8<true>(text, out);
}

bool append_ascii_field(PathView text, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char* cursor = out.data() + start;
  const char16_t* const end = text.data() + text.size();
  if (copy_plain_run<true>(text.data(), end, cursor) == end) return true;
  out.resize(start);
  return false;
}

bool is_ascii(PathView text) {
  const char16_t* const end = text.data() + text.size();
  return skip_ascii_run(text.data(), end) == end;
}

std::size_t terminated_length(const char16_t* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

}  // namespace quelp
