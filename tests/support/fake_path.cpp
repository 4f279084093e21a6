#include "support/fake_path.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace quelp::testing {
namespace {

using os::Win32Error;

constexpr std::u16string_view kVerbatimPrefix = u"\\\\?\\";
constexpr std::u16string_view kNtPrefix = u"\\??\\";
constexpr std::u16string_view kVerbatimUnc = u"UNC\\";

bool starts_with(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool is_ascii_letter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t upper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::u16string with_backslashes(std::u16string_view path) {
  std::u16string result(path);
  std::replace(result.begin(), result.end(), u'/', u'\\');
  return result;
}

// How a Win32 path (separators already '\') is anchored.
enum class Anchor {
  drive_absolute,  // C:\x
  drive_relative,  // C:x
  rooted,          // \x
  relative,        // x
  unc,             // \\server\share\x
  device,          // \\.\C:\x
};

Anchor anchor_of(std::u16string_view p) {
  if (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\') {
    const bool device = p.size() >= 3 && (p[2] == u'.' || p[2] == u'?') &&
                        (p.size() == 3 || p[3] == u'\\');
    return device ? Anchor::device : Anchor::unc;
  }
  if (!p.empty() && p[0] == u'\\') return Anchor::rooted;
  if (p.size() >= 2 && p[1] == u':') {
    return (p.size() >= 3 && p[2] == u'\\') ? Anchor::drive_absolute
                                            : Anchor::drive_relative;
  }
  return Anchor::relative;
}

// An absolute path cut after its root ("C:", "\\server\share", "\\.\C:").
struct RootSplit {
  std::u16string_view root;
  std::u16string_view rest;
  bool is_drive = false;
};

// The end of the `count` components that follow position `from`.
std::size_t end_of_components(std::u16string_view p, std::size_t from,
                              int count) {
  std::size_t end = from;
  for (int i = 0; i < count; ++i) {
    if (i > 0) ++end;
    end = std::min(p.find(u'\\', end), p.size());
    if (end == p.size()) break;
  }
  return end;
}

RootSplit split_root(std::u16string_view p) {
  switch (anchor_of(p)) {
    case Anchor::drive_absolute:
      return {p.substr(0, 2), p.substr(3), true};
    case Anchor::unc:       // \\server\share
    case Anchor::device: {  // \\.\C:
      const std::size_t end = end_of_components(p, 2, 2);
      const std::u16string_view rest =
          end < p.size() ? p.substr(end + 1) : std::u16string_view{};
      return {p.substr(0, end), rest, false};
    }
    default:
      return {p, {}, false};
  }
}

std::u16string append_path(std::u16string_view folder,
                           std::u16string_view tail) {
  std::u16string result(folder);
  if (tail.empty()) return result;
  if (result.empty() || result.back() != u'\\') result += u'\\';
  result += tail;
  return result;
}

std::u16string make_absolute(const std::u16string& p,
                             std::u16string_view current) {
  switch (anchor_of(p)) {
    case Anchor::relative:
      return append_path(current, p);
    case Anchor::rooted:
      return std::u16string(split_root(current).root) + p;
    case Anchor::drive_relative: {
      const std::u16string_view rest = std::u16string_view(p).substr(2);
      const bool same_drive = anchor_of(current) == Anchor::drive_absolute &&
                              upper(current[0]) == upper(p[0]);
      if (same_drive) return append_path(current, rest);
      return p.substr(0, 2) + u"\\" + std::u16string(rest);
    }
    default:
      return p;
  }
}

std::vector<std::u16string> split_names(std::u16string_view rest) {
  std::vector<std::u16string> names;
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t end = std::min(rest.find(u'\\', start), rest.size());
    if (end > start) names.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// "." and ".." applied, a single trailing period dropped from each name.
std::vector<std::u16string> collapse(std::vector<std::u16string> names) {
  std::vector<std::u16string> result;
  for (std::u16string& name : names) {
    if (name == u".") continue;
    if (name == u"..") {
      if (!result.empty()) result.pop_back();
      continue;
    }
    const std::size_t n = name.size();
    if (n >= 2 && name[n - 1] == u'.' && name[n - 2] != u'.') name.pop_back();
    result.push_back(std::move(name));
  }
  return result;
}

std::u16string normalise_absolute(std::u16string_view p) {
  const RootSplit split = split_root(p);
  bool trailing = !split.rest.empty() && split.rest.back() == u'\\';
  std::vector<std::u16string> names = collapse(split_names(split.rest));
  if (!trailing && !names.empty()) {
    std::u16string& last = names.back();
    while (!last.empty() && (last.back() == u'.' || last.back() == u' ')) {
      last.pop_back();
    }
    if (last.empty()) {
      names.pop_back();
      trailing = true;
    }
  }
  std::u16string result(split.root);
  if (split.is_drive || !names.empty() || trailing) result += u'\\';
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) result += u'\\';
    result += names[i];
  }
  if (trailing && !names.empty()) result += u'\\';
  return result;
}

bool is_valid_unit(char16_t c, bool wildcard) {
  if (c < 0x20) return false;
  switch (c) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'/':
    case u'\\':
    case u'|':
      return false;
    case u'*':
    case u'?':
      return wildcard;
    default:
      return true;
  }
}

Win32Error check_names(const VolumePath& path, bool wildcard_final) {
  for (std::size_t i = 0; i < path.names.size(); ++i) {
    const std::u16string& name = path.names[i];
    if (name.empty() || name == u"." || name == u"..") {
      return os::kErrorInvalidName;
    }
    if (name.size() > kMaxNameUnits) return os::kErrorFilenameExcedRange;
    const bool wildcard = wildcard_final && i + 1 == path.names.size() &&
                          !path.trailing_separator;
    for (const char16_t c : name) {
      if (!is_valid_unit(c, wildcard)) return os::kErrorInvalidName;
    }
  }
  return os::kErrorSuccess;
}

// Names below the root, split on '\' only, empty names kept so that the
// check can refuse them (NTFS does not collapse separators).
void split_verbatim(std::u16string_view rest, VolumePath& out) {
  if (rest.empty()) return;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(rest.find(u'\\', start), rest.size());
    out.names.emplace_back(rest.substr(start, end - start));
    if (end == rest.size()) break;
    start = end + 1;
  }
  if (out.names.back().empty() && out.names.size() > 1) {
    out.names.pop_back();
    out.trailing_separator = true;
  }
}

// Root of a \\?\ path; `body` follows the prefix and names an object in
// the DOS devices directory: UNC or a drive.
Win32Error verbatim_root(std::u16string_view body, VolumePath& out,
                         std::u16string_view& rest) {
  const std::size_t device_end = std::min(body.find(u'\\'), body.size());
  const std::u16string_view device = body.substr(0, device_end);
  if (device == u"UNC") {
    if (device_end == body.size()) return kErrorBadNetPath;
    const std::u16string_view share_path = body.substr(kVerbatimUnc.size());
    const std::size_t server_end = share_path.find(u'\\');
    if (server_end == 0 || server_end == std::u16string_view::npos ||
        server_end + 1 == share_path.size() ||
        share_path[server_end + 1] == u'\\') {
      return kErrorBadNetPath;
    }
    const std::size_t end =
        std::min(share_path.find(u'\\', server_end + 1), share_path.size());
    out.root = u"\\\\" + std::u16string(share_path.substr(0, end));
    rest = end < share_path.size() ? share_path.substr(end + 1)
                                   : std::u16string_view{};
    return os::kErrorSuccess;
  }
  if (device.size() == 2 && is_ascii_letter(device[0]) && device[1] == u':') {
    // "\\?\C:" alone opens the volume device, which is not modelled.
    if (device_end == body.size()) return os::kErrorInvalidName;
    out.root = {upper(device[0]), u':'};
    rest = body.substr(3);
    return os::kErrorSuccess;
  }
  return os::kErrorFileNotFound;  // no such device; '/' is no separator here
}

// Root of a normalised plain path.
Win32Error plain_root(std::u16string_view full, VolumePath& out,
                      std::u16string_view& rest) {
  const Anchor anchor = anchor_of(full);
  const RootSplit split = split_root(full);
  rest = split.rest;
  if (anchor == Anchor::drive_absolute) {
    out.root = {upper(full[0]), u':'};
    return os::kErrorSuccess;
  }
  if (anchor == Anchor::device) {
    // \\.\C:\x reaches drive C; other devices do not exist here.
    const std::u16string_view device = split.root.substr(4);
    if (device.size() == 2 && is_ascii_letter(device[0]) && device[1] == u':') {
      out.root = {upper(device[0]), u':'};
      return os::kErrorSuccess;
    }
    return os::kErrorFileNotFound;
  }
  const std::size_t server_end = split.root.find(u'\\', 2);
  if (server_end == std::u16string_view::npos || server_end == 2 ||
      server_end + 1 == split.root.size()) {
    return kErrorBadNetPath;
  }
  out.root = std::u16string(split.root);
  return os::kErrorSuccess;
}

// The name before its extension, stream and trailing spaces, upper-cased:
// "CON" for "con .txt".
std::u16string device_base(std::u16string_view name) {
  std::u16string base(name.substr(0, name.find_first_of(u".:")));
  while (!base.empty() && base.back() == u' ') base.pop_back();
  for (char16_t& c : base) c = upper(c);
  return base;
}

// Win32's device names as Windows 10 reads them: con, NUL.txt, com1,
// LPT\u00B9, CONIN$, CONOUT$ ... The superscript digits one to three count
// as digits; 0 does not (GetFullPathNameW keeps COM0 and LPT0 as names).
bool is_device_name(std::u16string_view name) {
  const std::u16string base = device_base(name);
  for (const std::u16string_view device :
       {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"}) {
    if (base == device) return true;
  }
  if (base.size() != 4 ||
      !(base.starts_with(u"COM") || base.starts_with(u"LPT"))) {
    return false;
  }
  const char16_t digit = base[3];
  return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' ||
         digit == u'\u00B2' || digit == u'\u00B3';
}

// Windows 11 reads a name below a folder or after a drive as a device only
// when it is NUL, with nothing after it but dots, spaces and colons.
bool is_windows11_folder_device_name(std::u16string_view name) {
  const std::size_t end = name.find_first_of(u".: ");
  if (device_base(name.substr(0, end)) != u"NUL") return false;
  return end == std::u16string_view::npos ||
         name.substr(end).find_first_not_of(u".: ") ==
             std::u16string_view::npos;
}

// GetFullPathNameW turns a path whose final name is a device name into the
// device's path: on Windows 10 whatever the folder, on Windows 11 only for
// a bare name or NUL. `bare`: the path was one name, without drive or
// folder.
std::u16string map_device(std::u16string full, WindowsVersion version,
                          bool bare) {
  if (full.empty() || full.back() == u'\\') return full;
  const std::size_t slash = full.rfind(u'\\');
  const std::u16string_view last = std::u16string_view(full).substr(
      slash == std::u16string::npos ? 0 : slash + 1);
  const bool device = version == WindowsVersion::windows11 && !bare
                          ? is_windows11_folder_device_name(last)
                          : is_device_name(last);
  if (!device) return full;
  std::u16string name(last.substr(0, last.find_first_of(u".:")));
  while (!name.empty() && name.back() == u' ') name.pop_back();
  return u"\\\\.\\" + name;
}

}  // namespace

std::u16string VolumePath::key() const { return join_key(root, names); }

std::optional<std::u16string> win32_full_path(
    std::u16string_view path, std::u16string_view current_folder,
    WindowsVersion version) {
  if (path.empty()) return std::nullopt;
  if (starts_with(path, kVerbatimPrefix)) return std::u16string(path);
  const std::u16string separated = with_backslashes(path);
  const bool bare = anchor_of(separated) == Anchor::relative &&
                    separated.find(u'\\') == std::u16string::npos;
  return map_device(
      normalise_absolute(make_absolute(separated, current_folder)), version,
      bare);
}

Win32Error parse_system_path(std::u16string_view path,
                             std::u16string_view current_folder,
                             bool wildcard_final, Win32Error too_long,
                             VolumePath& out, WindowsVersion version) {
  out = VolumePath{};
  std::u16string_view rest;
  if (starts_with(path, kVerbatimPrefix) || starts_with(path, kNtPrefix)) {
    if (path.size() > kMaxExtendedPathUnits) {
      return os::kErrorFilenameExcedRange;
    }
    if (const Win32Error error =
            verbatim_root(path.substr(kVerbatimPrefix.size()), out, rest)) {
      return error;
    }
    split_verbatim(rest, out);
    return check_names(out, wildcard_final);
  }
  const std::optional<std::u16string> full =
      win32_full_path(path, current_folder, version);
  if (!full) return os::kErrorPathNotFound;
  if (too_long != 0 && full->size() > kMaxPlainPathUnits) return too_long;
  if (const Win32Error error = plain_root(*full, out, rest)) return error;
  out.names = split_names(rest);
  out.trailing_separator = !rest.empty() && rest.back() == u'\\';
  return check_names(out, wildcard_final);
}

VolumePath parse_setup_path(std::u16string_view path) {
  const std::u16string p = with_backslashes(path);
  VolumePath result;
  std::u16string_view rest;
  const Anchor anchor = anchor_of(p);
  const bool drive = anchor == Anchor::drive_absolute ||
                     (p.size() == 2 && anchor == Anchor::drive_relative);
  if (drive && is_ascii_letter(p[0])) {
    result.root = {upper(p[0]), u':'};
    rest = std::u16string_view(p).substr(std::min<std::size_t>(3, p.size()));
  } else if (anchor != Anchor::unc ||
             plain_root(p, result, rest) != os::kErrorSuccess) {
    throw std::invalid_argument("setup paths are absolute: " + printable(path));
  }
  result.names = split_names(rest);
  for (const std::u16string& name : result.names) {
    if (name == u"." || name == u".." || !is_valid_name(name)) {
      throw std::invalid_argument("not an NTFS name in " + printable(path));
    }
  }
  return result;
}

bool is_absolute(std::u16string_view path) {
  if (starts_with(path, kNtPrefix)) return true;
  const Anchor anchor = anchor_of(with_backslashes(path));
  return anchor == Anchor::drive_absolute || anchor == Anchor::unc ||
         anchor == Anchor::device;
}

bool is_valid_name(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNameUnits) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char16_t c) { return is_valid_unit(c, false); });
}

bool matches_pattern(std::u16string_view pattern, std::u16string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::u16string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

std::u16string join_key(std::u16string_view root,
                        const std::vector<std::u16string>& names) {
  std::u16string key(root);
  key += u'\\';
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) key += u'\\';
    key += names[i];
  }
  return key;
}

std::string printable(std::u16string_view text) {
  std::string result;
  for (const char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      result += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      result += escape;
    }
  }
  return result;
}

}  // namespace quelp::testing
