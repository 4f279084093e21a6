// The form in which a path is handed to Windows: short absolute paths as
// they are, everything else absolute with the extended-length prefix, so
// relative roots and paths past the classic limit both work.
#pragma once

#include "os/os.h"
#include "paths/text.h"

namespace quelp {

// Paths of this many units or more always take the extended-length form.
inline constexpr std::size_t kShortPathLimit = 247;

// Puts the form of `path` for Windows into `out`; `out.c_str()` is then
// what a system call takes. Fails with GetFullPathNameW's error.
[[nodiscard]] os::Win32Error windows_form(os::Os& os, PathView path,
                                          Path& out);

}  // namespace quelp
