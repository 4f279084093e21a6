// The form in which a path is handed to Windows, a path's "form" wherever
// this code says so: short absolute paths as they are, everything else
// absolute with the extended-length prefix, so relative roots and paths past
// the classic limit both work. The host's text of a path is kept beside its
// form and is what the result lines show.
//
// A path with a name that Win32 would rewrite (trailing dots or spaces, a
// DOS device name such as con or nul.txt) always takes the extended-length
// form, built so that the name survives: an absolute path is normalised
// lexically ('/' to '\', "." and ".." applied), and of a relative one only
// the part in front of that name goes through GetFullPathNameW. Otherwise
// such an entry, listed under its real name, would be examined or listed as
// another object.
#pragma once

#include "os/os.h"
#include "paths/text.h"

namespace quelp {

// Paths of this many units or more always take the extended-length form.
inline constexpr std::size_t kShortPathLimit = 247;

// Puts the form of `path` for Windows into `out`; `out.c_str()` is then
// what a system call takes. Fails with GetFullPathNameW's error.
[[nodiscard]] os::Win32Error windows_form(os::Os& os, PathView path, Path& out);

// Puts the absolute extended-length form of `path` into `out`, resolved the
// way Windows opens it (GetFullPathNameW: the current folder, "." and "..",
// trailing dots and spaces, device names); \\?\ and \??\ paths are taken
// as they are. For a root that is resolved once and then only extended by
// listed names, which go through verbatim.
[[nodiscard]] os::Win32Error resolved_form(os::Os& os, PathView path,
                                           Path& out);

}  // namespace quelp
