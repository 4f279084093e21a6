// The Shift_JIS encoder of the WHATWG Encoding Standard, for results lines.
#pragma once

#include <cstddef>
#include <string_view>

namespace quelp {

inline constexpr std::size_t kShiftJisUnmappable = static_cast<std::size_t>(-1);

// Encodes a field (name or path) of a result line, UTF-16 text that may hold
// unpaired surrogates (those are unmappable, like U+FFFD), into out, which
// must hold at least 2 * text.size() bytes (any of them past the bytes
// written may be overwritten too). Returns the number of bytes written, or
// kShiftJisUnmappable as soon as a code point has no Shift_JIS form; a CR
// or LF stands for U+FFFD in a field, so it is unmappable too.
std::size_t encode_shift_jis_field(std::u16string_view text,
                                   char* out) noexcept;

}  // namespace quelp
