// The named mutex that the calls appending to one results file, in any
// process, take turns on for each write, so that no line is lost or torn.
#pragma once

#include <cstdint>

#include "os/os.h"
#include "paths/text.h"

namespace quelp {

// A write waits for the guard in slices this long and reads the host's
// cancel word between them, so that a cancel is seen promptly.
inline constexpr std::uint32_t kResultsGuardSliceMs = 20;

// How long one write waits for the guard in all before the call gives up
// with a failed write: a holder that never lets go must not stall the
// search for ever, and no line is written without the guard.
inline constexpr std::uint32_t kResultsGuardTimeoutMs = 10000;

// The name of the mutex that every call appending to the file whose system
// form is `form` holds around each write: "Local\quelp-results-" and a
// hash of the path with the extended-length prefix taken off, '/' read as
// '\' and ASCII letters upper-cased, so that spellings of one path agree.
[[nodiscard]] Path results_guard_name(PathView form);

enum class GuardWait : std::uint8_t {
  held,         // the write may go ahead
  cancelled,    // the host cancelled while the guard was busy
  unavailable,  // no guard, a failed wait, or busy for the whole limit
};

// Holds the guard for one write and releases it at scope exit. An
// abandoned mutex (its holder ended mid-write) is held like any other.
class GuardHold {
 public:
  // `guard` may be invalid (no mutex could be had): unavailable.
  GuardHold(os::Os& os, os::RawHandle guard,
            const volatile std::int32_t* cancel);
  GuardHold(const GuardHold&) = delete;
  GuardHold& operator=(const GuardHold&) = delete;
  ~GuardHold();

  [[nodiscard]] GuardWait result() const { return result_; }

 private:
  os::Os& os_;
  os::RawHandle guard_;
  GuardWait result_;
};

}  // namespace quelp
