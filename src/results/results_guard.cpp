#include "results/results_guard.h"

#include "os/cancel.h"
#include "paths/path.h"

namespace quelp {
namespace {

constexpr PathView kGuardPrefix = u"Local\\quelp-results-";

char16_t fold(char16_t unit) {
  if (unit == u'/') return u'\\';
  if (unit >= u'a' && unit <= u'z') return static_cast<char16_t>(unit - 0x20);
  return unit;
}

}  // namespace

Path results_guard_name(PathView form) {
  PathView path = form;
  Path unc;
  if (path.substr(0, kExtendedUncPrefix.size()) == kExtendedUncPrefix) {
    unc.assign(u"\\\\");
    unc.append(path.substr(kExtendedUncPrefix.size()));
    path = unc;
  } else if (path.substr(0, kExtendedPrefix.size()) == kExtendedPrefix) {
    path.remove_prefix(kExtendedPrefix.size());
  }
  // FNV-1a over the folded units.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char16_t unit : path) {
    const char16_t folded = fold(unit);
    for (const unsigned byte : {folded & 0xFFu, (folded >> 8) & 0xFFu}) {
      hash = (hash ^ byte) * 0x100000001b3ULL;
    }
  }
  Path name(kGuardPrefix);
  for (int shift = 60; shift >= 0; shift -= 4) {
    name.push_back(u"0123456789abcdef"[(hash >> shift) & 0xF]);
  }
  return name;
}

ResultsGuard::ResultsGuard(os::Os& os, PathView form) : os_(&os), mutex_(os) {
  // A mutex that cannot be made or opened leaves the guard empty: every
  // write then goes ahead without it.
  const Path name = results_guard_name(form);
  static_cast<void>(os.create_mutex(name.c_str(), mutex_.put()));
}

// A busy guard is waited for slice by slice, so that a cancel between two
// slices ends the wait; a wait that once ran out is not made again.
bool ResultsGuard::take(const volatile std::int32_t* cancel) {
  if (!mutex_.valid()) return false;
  for (std::uint32_t waited = 0;; waited += kResultsGuardSliceMs) {
    const bool wait = !waited_out_ && !os::cancel_requested(cancel);
    os::Win32Error error = os::kErrorSuccess;
    const std::uint32_t result = os_->wait_for_object(
        mutex_.get(), wait ? kResultsGuardSliceMs : 0, error);
    if (result == os::kWaitObject0 || result == os::kWaitAbandoned) {
      return true;
    }
    if (result != os::kWaitTimeout || !wait) return false;
    if (waited + kResultsGuardSliceMs >= kResultsGuardLimitMs) {
      waited_out_ = true;
      return false;
    }
  }
}

void ResultsGuard::release() {
  static_cast<void>(os_->release_mutex(mutex_.get()));
}

}  // namespace quelp
