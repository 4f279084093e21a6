// A replacement of the program's global operator new and delete that counts
// what is allocated while `on` and no `UncountedScope` is open, and can fail
// one of those allocations. For programs that measure or fail allocations:
// link the quelp_counting_heap target, which no other program may share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quelp::testing {

struct HeapCounter {
  bool on = false;
  int paused = 0;                 // open UncountedScopes
  std::uint64_t allocations = 0;  // counted so far, failed ones included
  std::uint64_t bytes = 0;        // asked for by counted allocations
  std::uint64_t fail_at = 0;      // this allocation fails (from 1); 0: none
  bool failed = false;
  std::int64_t live_blocks = 0;  // counted and not yet freed
  std::int64_t live_bytes = 0;
  std::int64_t peak_bytes = 0;
};

// The one counter of the program.
extern HeapCounter heap_counter;

// Leaves out what is allocated while it is open (the volume's own work
// inside a seam call, say): not counted and never failed.
class UncountedScope {
 public:
  UncountedScope() { ++heap_counter.paused; }
  ~UncountedScope() { --heap_counter.paused; }
  UncountedScope(const UncountedScope&) = delete;
  UncountedScope& operator=(const UncountedScope&) = delete;
};

}  // namespace quelp::testing
