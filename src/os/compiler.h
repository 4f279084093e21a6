// What differs between the compilers that build the library: MSVC-style
// compilers (cl, and clang in MSVC mode, which knows cl's intrinsics) on one
// side, GCC and Clang (mingw-w64, the native test build) on the other.
// Everything else stays portable C++20.
#pragma once

#include <cstdint>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

// SSE2 is part of every x86-64 target; MSVC says so with _M_X64 instead of
// __SSE2__.
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define QUELP_HAVE_SSE2 1
#include <emmintrin.h>
#else
#define QUELP_HAVE_SSE2 0
#endif

namespace quelp::os {

// A relaxed 32-bit atomic load of a word that another thread or process may
// write while it is read (the host's cancel word). The word is not a
// std::atomic: it belongs to the host and arrives as a plain pointer.
inline std::int32_t load_relaxed(const volatile std::int32_t* word) {
#if defined(_MSC_VER)
  return static_cast<std::int32_t>(
      __iso_volatile_load32(reinterpret_cast<const volatile int*>(word)));
#else
  return __atomic_load_n(word, __ATOMIC_RELAXED);
#endif
}

}  // namespace quelp::os
