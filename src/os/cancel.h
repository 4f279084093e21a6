// The host's cancel word, read wherever a search may run for long.
#pragma once

#include <cstdint>

#include "os/compiler.h"

namespace quelp::os {

// Only the value 1 stops a search. The word belongs to the host and may be
// set from any thread; it carries no other data, so relaxed suffices.
[[nodiscard]] inline bool cancel_requested(const volatile std::int32_t* word) {
  return word != nullptr && load_relaxed(word) == 1;
}

}  // namespace quelp::os
