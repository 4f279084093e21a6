// Readable test output: UTF-16 paths shown as UTF-8.
#pragma once

#include <string>

#include "paths/text.h"

namespace quelp::testing {

inline std::string utf8(PathView text) {
  std::string out;
  append_utf8_lossy(text, out);
  return out;
}

}  // namespace quelp::testing
