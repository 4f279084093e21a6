#include "results/results_guard.h"

#include <algorithm>

namespace quelp {

// The lock is polled: a lock that waits cannot be given a time limit on a
// synchronous handle. A wait that once ran out is not made again.
bool ResultsGuard::take(const char16_t* form) {
  if (!opened_) {
    opened_ = true;
    // Reading is all this handle may do: the lock needs read or write
    // access on Windows, and the append-only handle has neither.
    if (os_->create_file(form, os::kAccessReadData, os::kShareAll,
                         os::kCreateOpenExisting, 0,
                         reader_.put()) != os::kErrorSuccess) {
      return false;
    }
  }
  if (!reader_.valid()) return false;
  std::uint32_t waited = 0;
  std::uint32_t slice = 1;
  for (;;) {
    const os::Win32Error error =
        os_->lock_file(reader_.get(), kResultsGuardOffset, 1);
    if (error == os::kErrorSuccess) return true;
    if (error != os::kErrorLockViolation || waited_out_) return false;
    if (waited >= kResultsGuardLimitMs) {
      waited_out_ = true;
      return false;
    }
    slice = std::min(slice, kResultsGuardLimitMs - waited);
    os_->sleep(slice);
    waited += slice;
    slice = std::min(2 * slice, kResultsGuardSliceMs);
  }
}

void ResultsGuard::release() {
  static_cast<void>(os_->unlock_file(reader_.get(), kResultsGuardOffset, 1));
}

}  // namespace quelp
