// The Shift_JIS encoder of the WHATWG Encoding Standard, for results lines.
#pragma once

#include <cstddef>
#include <string_view>

namespace quelp {

// Encodes one code point; returns 1 or 2 bytes written to out, or 0 when
// Shift_JIS has no form for it.
std::size_t encode_shift_jis(char32_t code_point,
                             unsigned char out[2]) noexcept;

inline constexpr std::size_t kShiftJisUnmappable = static_cast<std::size_t>(-1);

// Encodes UTF-16 text (which may hold unpaired surrogates: those are
// unmappable, like U+FFFD) into out, which must hold at least 2 * text.size()
// bytes. Returns the number of bytes written, or kShiftJisUnmappable as soon
// as a code point has no Shift_JIS form.
std::size_t encode_shift_jis(std::u16string_view text, char* out) noexcept;

// As encode_shift_jis, for a field (name or path) of a result line, where a
// CR or LF stands for U+FFFD: such a text is unmappable too.
std::size_t encode_shift_jis_field(std::u16string_view text,
                                   char* out) noexcept;

}  // namespace quelp
