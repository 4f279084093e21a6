// What the Windows benchmarks share: a clock read as seconds, and the way
// they give up when a system call that they cannot do without fails.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace quelp::bench {

inline double now_seconds() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

// Prints "PROGRAM: WHAT (error N)" with the thread's last error and exits 1.
[[noreturn]] inline void die(const char* program, const char* what) {
  std::fprintf(stderr, "%s: %s (error %lu)\n", program, what, GetLastError());
  std::exit(1);
}

}  // namespace quelp::bench
