// Readable test output: UTF-16 paths shown as UTF-8.
#pragma once

#include <algorithm>
#include <string>

#include "paths/text.h"

namespace quelp::testing {

inline std::string utf8(PathView text) {
  std::string out;
  append_utf8_lossy(text, out);
  return out;
}

// The number of UTF-8 bytes append_utf8_lossy gives for `text`, counted code
// point by code point: an unpaired surrogate takes the three of U+FFFD.
inline std::size_t utf8_lossy_length(PathView text) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() &&
        is_low_surrogate(text[i + 1])) {
      length += 4;
      ++i;
    } else {
      length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
  }
  return length;
}

// True when every unit is below 0x80, so the UTF-8 form is the same bytes.
inline bool is_ascii(PathView text) {
  return std::all_of(text.begin(), text.end(),
                     [](char16_t unit) { return unit < 0x80; });
}

}  // namespace quelp::testing
