#include "paths/text.h"

namespace quelp {
namespace {

// Writes one code point as UTF-8 at `out`; returns the byte count.
std::size_t put_utf8(char32_t cp, char* out) {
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
  for (std::size_t i = 0; i < text.size();) {
    if (is_surrogate(next_code_point(text, i))) return false;
  }
  return true;
}

bool decode_strict(PathView text, std::string& out) {
  if (!is_well_formed(text)) return false;
  append_utf8_lossy(text, out);
  return true;
}

std::size_t utf8_lossy_length(PathView text) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = next_code_point(text, i);
    length += is_surrogate(cp) ? 3 : utf8_size(cp);
  }
  return length;
}

void append_utf8_lossy(PathView text, std::string& out) {
  if (is_ascii(text)) {
    out.append(text.begin(), text.end());
    return;
  }
  const std::size_t start = out.size();
  out.resize(start + utf8_lossy_length(text));
  char* cursor = out.data() + start;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = next_code_point(text, i);
    cursor += put_utf8(is_surrogate(cp) ? kReplacement : cp, cursor);
  }
}

bool is_ascii(PathView text) {
  char16_t any = 0;
  for (const char16_t unit : text) any |= unit;
  return any < 0x80;
}

std::size_t terminated_length(const char16_t* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

}  // namespace quelp
