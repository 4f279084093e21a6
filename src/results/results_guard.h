// The guard that the calls appending to one results file, in any process,
// take turns on for each write: an exclusive lock on one byte of the file
// itself, far past any data, taken through a second handle that may only
// read. Being a property of the file, it is shared by every spelling of the
// file's path (drive letters, UNC paths, 8.3 names, a redirected Desktop),
// can be held only by a process that can open the file for reading, and is
// let go by the system when the holder's handle closes, also when the
// holder dies. It never stops a write: when it cannot be had, the write
// goes ahead without it.
#pragma once

#include <cstdint>

#include "os/handles.h"
#include "os/os.h"

namespace quelp {

// The byte that is locked: past the end of any file a disk can hold, and
// below 2^63, where the POSIX locks behind Samba and Wine end.
inline constexpr std::uint64_t kResultsGuardOffset = 0x3FFFFFFFFFFFFFF0ULL;

// A busy guard is tried again after a sleep that starts at a millisecond
// and doubles up to this: a writer holds it for one write of one block of
// lines, well under a millisecond on a local disk.
inline constexpr std::uint32_t kResultsGuardSliceMs = 16;

// How long one write waits for a busy guard before it goes ahead without
// it. A second covers a queue of hundreds of writers, or a network write
// that stalls for most of it, while a holder that never lets go costs a
// call this long once, since a call whose wait once ran out does not wait
// again.
inline constexpr std::uint32_t kResultsGuardLimitMs = 1000;

// One writer's guard. Its handle is opened at the first take (a call that
// writes nothing opens none); a file that cannot be opened for reading
// leaves no guard, and every write goes ahead without it.
class ResultsGuard {
 public:
  explicit ResultsGuard(os::Os& os) : os_(&os), reader_(os) {}

  // Takes the guard for one write of the file whose path as it was opened
  // is `form`: at once when it is free, else after
  // waiting for it. False when it cannot be had: no handle, a lock that
  // fails otherwise than for a holder, or busy for the whole limit; the
  // write then goes ahead unguarded. After a wait that ran out, a busy
  // guard is not waited for at all. The host's cancel word plays no part:
  // a cancel ends the walk, not the writes still due.
  [[nodiscard]] bool take(const char16_t* form);
  void release();
  // Closes the handle, which lets go of the lock; later writes go unguarded.
  void close() {
    reader_.reset();
    opened_ = true;
  }

  // The guard's handle, which may read the file and shares everything;
  // invalid before the first take and when none could be opened.
  [[nodiscard]] os::RawHandle reader() const { return reader_.get(); }

 private:
  os::Os* os_;
  os::FileHandle reader_;
  bool opened_ = false;  // the handle was opened (or could not be), or closed
  bool waited_out_ = false;
};

// The guard held for one write, released at scope exit.
class GuardHold {
 public:
  GuardHold(ResultsGuard& guard, const char16_t* form)
      : guard_(guard), held_(guard.take(form)) {}
  GuardHold(const GuardHold&) = delete;
  GuardHold& operator=(const GuardHold&) = delete;
  ~GuardHold() {
    if (held_) guard_.release();
  }

 private:
  ResultsGuard& guard_;
  bool held_;
};

}  // namespace quelp
