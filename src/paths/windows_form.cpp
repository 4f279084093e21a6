#include "paths/windows_form.h"

#include "paths/path.h"

namespace quelp {
namespace {

constexpr PathView kNtPrefix = u"\\??\\";
constexpr PathView kDevicePrefix = u"\\\\.\\";
constexpr PathView kExtendedPrefix = u"\\\\?\\";
constexpr PathView kExtendedUncPrefix = u"\\\\?\\UNC\\";

bool passes_unchanged(PathView path) {
  if (path.empty() || has_extended_prefix(path) ||
      path.substr(0, kNtPrefix.size()) == kNtPrefix) {
    return true;
  }
  if (path.size() >= kShortPathLimit) return false;
  const bool drive_absolute = path.size() >= 2 && !is_separator(path[0]) &&
                              path[1] == u':' &&
                              (path.size() == 2 || is_separator(path[2]));
  const bool network = path.size() >= 2 && is_separator(path[0]) &&
                       is_separator(path[1]);
  return drive_absolute || network;
}

// GetFullPathNameW into `out`, growing the buffer until the result fits.
os::Win32Error full_path(os::Os& os, const char16_t* path, Path& out) {
  std::uint32_t capacity = 512;
  for (;;) {
    out.resize(capacity);
    os::Win32Error error = os::kErrorSuccess;
    const std::uint32_t needed =
        os.full_path_name(path, capacity, out.data(), error);
    if (needed == 0) {
      return error != os::kErrorSuccess ? error : os::kErrorInvalidName;
    }
    if (needed < capacity) {
      out.resize(needed);
      return os::kErrorSuccess;
    }
    capacity = needed;
  }
}

void add_extended_prefix(Path& absolute) {
  if (absolute.substr(0, kDevicePrefix.size()) == kDevicePrefix) {
    absolute.replace(0, kDevicePrefix.size(), kExtendedPrefix);
  } else if (absolute.size() >= 2 && is_separator(absolute[0]) &&
             is_separator(absolute[1])) {
    absolute.replace(0, 2, kExtendedUncPrefix);
  } else {
    absolute.insert(0, kExtendedPrefix);
  }
}

}  // namespace

os::Win32Error windows_form(os::Os& os, PathView path, Path& out) {
  if (passes_unchanged(path)) {
    out.assign(path);
    return os::kErrorSuccess;
  }
  const Path terminated(path);
  const os::Win32Error error = full_path(os, terminated.c_str(), out);
  if (error != os::kErrorSuccess) return error;
  add_extended_prefix(out);
  return os::kErrorSuccess;
}

}  // namespace quelp
