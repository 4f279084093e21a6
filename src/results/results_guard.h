// The named mutex that the calls appending to one results file, in any
// process, take turns on for each write. It serves writers that play by it
// and never stops a write: when it cannot be had, the write goes ahead
// without it.
#pragma once

#include <cstdint>

#include "os/handles.h"
#include "os/os.h"
#include "paths/text.h"

namespace quelp {

// A write waits for a busy guard in slices this long and reads the host's
// cancel word between them, so that a cancel shortens the wait promptly.
inline constexpr std::uint32_t kResultsGuardSliceMs = 20;

// How long one write waits for a busy guard before it goes ahead without
// it. A writer holds the guard for one write of one block of lines, well
// under a millisecond on a local disk: a second covers a queue of hundreds
// of such writers, or a network write that stalls for most of it, while a
// holder that never lets go costs a call this long once, since a call
// whose wait once ran out does not wait again.
inline constexpr std::uint32_t kResultsGuardLimitMs = 1000;

// The name of the mutex that every call appending to the file whose form is
// `form` holds around each write: "Local\quelp-results-" and a
// hash of the path with the extended-length prefix taken off, '/' read as
// '\' and ASCII letters upper-cased, so that spellings of one path agree.
[[nodiscard]] Path results_guard_name(PathView form);

// One writer's guard: the mutex, when one could be made or opened (a name
// taken by an object of another kind, or one this process may not open,
// leaves none), and whether a wait for it once ran out.
class ResultsGuard {
 public:
  ResultsGuard(os::Os& os, PathView form);

  // Takes the guard for one write: at once when it is free or abandoned (a
  // holder ended mid-write), else after waiting for it. False when it
  // cannot be had: no mutex, a failed wait, busy for the whole limit, or a
  // cancel seen while it is busy; the write then goes ahead unguarded.
  // After a wait that ran out, or with the word already 1, a busy guard is
  // not waited for at all.
  [[nodiscard]] bool take(const volatile std::int32_t* cancel);
  void release();
  // Closes the mutex; later writes go unguarded.
  void close() { mutex_.reset(); }

 private:
  os::Os* os_;
  os::MutexHandle mutex_;
  bool waited_out_ = false;
};

// The guard held for one write, released at scope exit.
class GuardHold {
 public:
  GuardHold(ResultsGuard& guard, const volatile std::int32_t* cancel)
      : guard_(guard), held_(guard.take(cancel)) {}
  GuardHold(const GuardHold&) = delete;
  GuardHold& operator=(const GuardHold&) = delete;
  ~GuardHold() {
    if (held_) guard_.release();
  }

  [[nodiscard]] bool held() const { return held_; }

 private:
  ResultsGuard& guard_;
  bool held_;
};

}  // namespace quelp
