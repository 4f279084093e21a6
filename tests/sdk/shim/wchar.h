/* For the clang MSVC-mode host only: this machine has no MSVC runtime
 * headers, and quelp.h needs nothing of <wchar.h> but wchar_t, which
 * <stddef.h> defines in C. */
#ifndef QUELP_SHIM_WCHAR_H
#define QUELP_SHIM_WCHAR_H
#include <stddef.h>
#endif
