// The Win32 path rules that the fake volume applies to every path it is
// handed: the lexical work of GetFullPathNameW and the split of a path into
// a volume and the names below it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"
#include "support/windows_version.h"

namespace quelp::testing {

// Error codes that os.h does not name.
inline constexpr os::Win32Error kErrorBadNetPath = 53;
inline constexpr os::Win32Error kErrorInvalidParameter = 87;
inline constexpr os::Win32Error kErrorDirectory = 267;
inline constexpr os::Win32Error kErrorCantResolveFilename = 1921;

// MAX_PATH counts the terminating 0, so a plain path holds at most 259 units.
inline constexpr std::size_t kMaxPlainPathUnits = 259;
// The longest path the NT layer takes (\\?\ form).
inline constexpr std::size_t kMaxExtendedPathUnits = 32767;
// NTFS limit for one name.
inline constexpr std::size_t kMaxNameUnits = 255;

// A path split into its volume and the names below it.
struct VolumePath {
  // "C:" (letter upper-cased) or "\\server\share".
  std::u16string root;
  std::vector<std::u16string> names;
  // The path ended in a separator after at least one name.
  bool trailing_separator = false;

  // "C:\a\b": the key under which tests name this object.
  [[nodiscard]] std::u16string key() const;
};

// GetFullPathNameW without the buffer protocol: '/' becomes '\', runs of
// separators collapse, "." and ".." are applied, a final name loses its
// trailing dots and spaces, and a relative path is resolved against
// `current_folder` (an absolute path); a final DOS device name gives the
// device path \\.\con: on Windows 10 in any folder (con, nul.txt, com1.log,
// conin$), on Windows 11 only as a bare name or NUL. \\?\ paths come back
// unchanged.
// Nothing when the path is empty.
std::optional<std::u16string> win32_full_path(
    std::u16string_view path, std::u16string_view current_folder,
    WindowsVersion version = WindowsVersion::windows10);

// What the object manager and NTFS make of a path given to CreateFileW or
// FindFirstFileExW. `wildcard_final` allows '*' and '?' in the last name.
// `too_long` is the error for a plain path beyond MAX_PATH (0: no limit,
// as for the targets of links).
os::Win32Error parse_system_path(
    std::u16string_view path, std::u16string_view current_folder,
    bool wildcard_final, os::Win32Error too_long, VolumePath& out,
    WindowsVersion version = WindowsVersion::windows10);

// A path as tests write it for setup: "C:\a\b" or "\\server\share\a", '\'
// or '/' as separators, no "." or ".." and no trimming, so that names such
// as "trail." can be made. Throws std::invalid_argument on anything else.
VolumePath parse_setup_path(std::u16string_view path);

// An absolute path in any form: C:\x, \\server\share\x, \\?\..., \??\...
bool is_absolute(std::u16string_view path);

// True for a name NTFS can hold (Win32 namespace) of 1 to 255 units.
bool is_valid_name(std::u16string_view name);

// '*' and '?' matching of a whole name, as FindFirstFileExW does for the
// patterns the tests use ("*", "a*", "?.txt").
bool matches_pattern(std::u16string_view pattern, std::u16string_view name);

// "C:\a\b" from a path whose volume is `root`.
std::u16string join_key(std::u16string_view root,
                        const std::vector<std::u16string>& names);

// Printable form for messages: ASCII as is, other units as \uXXXX.
std::string printable(std::u16string_view text);

}  // namespace quelp::testing
