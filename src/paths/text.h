// Text as the system holds it: paths and names are exact UTF-16 (unpaired
// surrogates included); filters and result lines are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "paths/path.h"

namespace quelp {

[[nodiscard]] constexpr bool is_high_surrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
[[nodiscard]] constexpr bool is_low_surrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// True when every high surrogate is followed by a low one and no low
// surrogate stands alone.
[[nodiscard]] bool is_well_formed(PathView text);

// Appends the UTF-8 form of well-formed `text`; false (and `out` unchanged)
// when `text` is not well-formed.
[[nodiscard]] bool decode_strict(PathView text, std::string& out);

// Appends `text` as UTF-8, each unpaired surrogate as U+FFFD (EF BF BD).
void append_utf8_lossy(PathView text, std::string& out);

// Appends `text` as a field (name or path) of a result line: as
// append_utf8_lossy, and each CR and LF as U+FFFD too, so that no name can
// end its line early or forge another.
void append_utf8_field(PathView text, std::string& out);

// Writes `text` at `out` as append_utf8_field appends it, into room for
// three bytes per unit; returns the bytes written.
[[nodiscard]] std::size_t put_utf8_field(PathView text, char* out);

// The length of a 0-terminated UTF-16 text.
[[nodiscard]] std::size_t terminated_length(const char16_t* text);

}  // namespace quelp
