#include "paths/windows_form.h"

#include <array>
#include <string_view>
#include <vector>

#include "paths/path.h"

namespace quelp {
namespace {

bool is_drive_absolute(PathView path) {
  return has_drive_designator(path) &&
         (path.size() == 2 || is_separator(path[2]));
}

bool is_network(PathView path) { return begins_with_two_separators(path); }

bool is_device_path(PathView path) {
  return path.size() >= 4 && begins_with_two_separators(path) &&
         (path[2] == u'.' || path[2] == u'?') && is_separator(path[3]);
}

bool is_verbatim(PathView path) {
  return has_extended_prefix(path) ||
         path.substr(0, kNtPrefix.size()) == kNtPrefix;
}

// A short drive or network path that is not verbatim.
bool passes_unchanged(PathView path) {
  if (path.size() >= kShortPathLimit) return false;
  return is_drive_absolute(path) || is_network(path);
}

char16_t upper_ascii(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20)
                                      : unit;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9 (the superscripts 1, 2, 3 count as
// digits), CONIN$ and CONOUT$: Windows 10 reads these as devices whatever
// the folder, also with an extension or trailing spaces ("nul.txt", "con "),
// Windows 11 below a folder only NUL. COM0 and LPT0 are no devices to
// GetFullPathNameW, but the naming rules reserve them; kept here, they only
// give the path its \\?\ form, which names the same file on every version.
bool is_dos_device_name(PathView name) {
  PathView base = name.substr(0, name.find_first_of(u".:"));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  auto begins_with = [base](std::u16string_view word) {
    if (base.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (upper_ascii(base[i]) != word[i]) return false;
    }
    return true;
  };
  static constexpr std::array<std::u16string_view, 6> kPlain = {
      u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"};
  for (const std::u16string_view word : kPlain) {
    if (base.size() == word.size() && begins_with(word)) return true;
  }
  if (base.size() == 4 && (begins_with(u"COM") || begins_with(u"LPT"))) {
    const char16_t last = base[3];
    return (last >= u'0' && last <= u'9') || last == u'\u00B9' ||
           last == u'\u00B2' || last == u'\u00B3';
  }
  return false;
}

// A name that GetFullPathNameW or CreateFileW would not take as it stands:
// it loses trailing dots and spaces, or turns into a device.
bool is_rewritten_name(PathView name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.back() == u'.' || name.back() == u' ' || is_dos_device_name(name);
}

// The offset of the first name that Win32 would rewrite, or npos.
std::size_t first_rewritten_name(PathView path) {
  if (is_device_path(path)) return PathView::npos;
  // The server and share names of a network path are no file names.
  std::size_t i = prefix_length(path);
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    std::size_t end = i;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (is_rewritten_name(path.substr(i, end - i))) return i;
    i = end;
  }
  return PathView::npos;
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
  } else if (is_network(absolute)) {
    absolute.replace(0, 2, kExtendedUncPrefix);
  } else {
    absolute.insert(0, kExtendedPrefix);
  }
}

// The extended form of an absolute drive or network path, made without
// GetFullPathNameW: '/' becomes '\', runs of separators one, "." and ".."
// are applied (never above the root), and every name stays as it is.
void lexical_extended_form(PathView absolute, Path& out) {
  const std::size_t start = prefix_length(absolute);
  const bool network = is_network(absolute);
  out.assign(network ? kExtendedUncPrefix : kExtendedPrefix);
  for (std::size_t i = network ? 2 : 0; i < start; ++i) {
    out.push_back(is_separator(absolute[i]) ? u'\\' : absolute[i]);
  }
  std::vector<std::size_t> name_ends;  // where each kept name's '\' begins
  std::size_t i = start;
  while (i < absolute.size()) {
    while (i < absolute.size() && is_separator(absolute[i])) ++i;
    std::size_t end = i;
    while (end < absolute.size() && !is_separator(absolute[end])) ++end;
    const PathView name = absolute.substr(i, end - i);
    if (name == u"..") {
      if (!name_ends.empty()) {
        out.resize(name_ends.back());
        name_ends.pop_back();
      }
    } else if (!name.empty() && name != u".") {
      name_ends.push_back(out.size());
      out.push_back(u'\\');
      out.append(name);
    }
    i = end;
  }
  // "\\?\C:" alone would name the volume, not its root folder.
  if (name_ends.empty() || is_separator(absolute.back())) out.push_back(u'\\');
}

// A name that Win32 would rewrite must reach the file system as it is: only
// the part in front of it is made absolute by GetFullPathNameW.
os::Win32Error rewritten_form(os::Os& os, PathView path, std::size_t rewritten,
                              Path& out) {
  if (is_drive_absolute(path) || is_network(path)) {
    lexical_extended_form(path, out);
    return os::kErrorSuccess;
  }
  const PathView head = path.substr(0, rewritten);
  const Path terminated(head.empty() ? PathView(u".") : head);
  Path absolute;
  if (const os::Win32Error error =
          full_path(os, terminated.c_str(), absolute)) {
    return error;
  }
  if (!is_drive_absolute(absolute) && !is_network(absolute)) {
    return os::kErrorInvalidName;
  }
  absolute.push_back(u'\\');
  absolute.append(path.substr(rewritten));
  lexical_extended_form(absolute, out);
  return os::kErrorSuccess;
}

// GetFullPathNameW's result with the extended-length prefix.
os::Win32Error absolute_extended_form(os::Os& os, PathView path, Path& out) {
  const Path terminated(path);
  const os::Win32Error error = full_path(os, terminated.c_str(), out);
  if (error != os::kErrorSuccess) return error;
  add_extended_prefix(out);
  return os::kErrorSuccess;
}

}  // namespace

os::Win32Error resolved_form(os::Os& os, PathView path, Path& out) {
  if (is_verbatim(path)) {
    out.assign(path);
    return os::kErrorSuccess;
  }
  return absolute_extended_form(os, path, out);
}

os::Win32Error windows_form(os::Os& os, PathView path, Path& out) {
  if (path.empty() || is_verbatim(path)) {
    out.assign(path);
    return os::kErrorSuccess;
  }
  if (const std::size_t rewritten = first_rewritten_name(path);
      rewritten != PathView::npos) {
    return rewritten_form(os, path, rewritten, out);
  }
  if (passes_unchanged(path)) {
    out.assign(path);
    return os::kErrorSuccess;
  }
  return absolute_extended_form(os, path, out);
}

}  // namespace quelp
