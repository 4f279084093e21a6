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

// A busy guard is waited for slice by slice: a cancel between two slices
// ends the wait, and so does the limit.
GuardWait wait_for(os::Os& os, os::RawHandle guard,
                   const volatile std::int32_t* cancel) {
  if (!guard.valid()) return GuardWait::unavailable;
  for (std::uint32_t waited = 0;; waited += kResultsGuardSliceMs) {
    os::Win32Error error = os::kErrorSuccess;
    const std::uint32_t result =
        os.wait_for_object(guard, kResultsGuardSliceMs, error);
    if (result == os::kWaitObject0 || result == os::kWaitAbandoned) {
      return GuardWait::held;
    }
    if (result != os::kWaitTimeout) return GuardWait::unavailable;
    if (os::cancel_requested(cancel)) return GuardWait::cancelled;
    if (waited + kResultsGuardSliceMs >= kResultsGuardTimeoutMs) {
      return GuardWait::unavailable;
    }
  }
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

GuardHold::GuardHold(os::Os& os, os::RawHandle guard,
                     const volatile std::int32_t* cancel)
    : os_(os), guard_(guard), result_(wait_for(os, guard, cancel)) {}

GuardHold::~GuardHold() {
  if (result_ == GuardWait::held) static_cast<void>(os_.release_mutex(guard_));
}

}  // namespace quelp
