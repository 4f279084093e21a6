#include "paths/path.h"

namespace quelp {
namespace {

constexpr PathView kExtendedPrefix = u"\\\\?\\";
constexpr PathView kDevicePrefix = u"\\\\.\\";

bool is_drive_designator_at_start(PathView path) {
  return path.size() >= 2 && !is_separator(path[0]) && path[1] == u':';
}

// Index of the first separator at or after `from` (or the end), where only
// '\' separates when `backslash_only`.
std::size_t find_separator(PathView path, std::size_t from,
                           bool backslash_only) {
  while (from < path.size()) {
    const char16_t unit = path[from];
    if (backslash_only ? unit == u'\\' : is_separator(unit)) return from;
    ++from;
  }
  return path.size();
}

// The component after `from` up to the next separator.
std::size_t skip_component(PathView path, std::size_t from,
                           bool backslash_only) {
  return find_separator(path, from, backslash_only);
}

// Length of a "\\server\share" prefix (two separators already checked).
std::size_t share_prefix_length(PathView path, std::size_t server_start,
                                bool backslash_only) {
  const std::size_t server_end =
      skip_component(path, server_start, backslash_only);
  if (server_end == path.size()) return server_end;
  return skip_component(path, server_end + 1, backslash_only);
}

// Length of the prefix of `path`: a drive designator, a network share, or
// an extended-length or device prefix with what it names. 0 without one.
std::size_t prefix_length(PathView path) {
  if (has_extended_prefix(path)) {
    const PathView rest = path.substr(kExtendedPrefix.size());
    if (rest.size() >= 4 && rest.substr(0, 3) == u"UNC" && rest[3] == u'\\') {
      return share_prefix_length(path, kExtendedPrefix.size() + 4, true);
    }
    if (is_drive_designator_at_start(rest)) return kExtendedPrefix.size() + 2;
    return skip_component(path, kExtendedPrefix.size(), true);
  }
  if (path.substr(0, kDevicePrefix.size()) == kDevicePrefix) {
    return skip_component(path, kDevicePrefix.size(), false);
  }
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    return share_prefix_length(path, 2, false);
  }
  if (is_drive_designator_at_start(path)) return 2;
  return 0;
}

// Rule 2: runs of backslashes after the prefix become one, a trailing one
// goes, then one backslash and the name.
void join_extended(PathView folder, PathView name, Path& out) {
  out.assign(folder.substr(0, kExtendedPrefix.size()));
  for (std::size_t i = kExtendedPrefix.size(); i < folder.size(); ++i) {
    if (folder[i] == u'\\' && out.back() == u'\\' &&
        out.size() > kExtendedPrefix.size()) {
      continue;
    }
    out.push_back(folder[i]);
  }
  if (out.size() > kExtendedPrefix.size() && out.back() == u'\\') {
    out.pop_back();
  }
  out.push_back(u'\\');
  out.append(name);
}

bool needs_separator(PathView folder) {
  if (folder.empty() || is_separator(folder.back())) return false;
  return !(folder.size() == 2 && is_drive_designator_at_start(folder));
}

// Where the last name of `path` begins and ends, if it has one.
struct NameSpan {
  std::size_t begin;
  std::size_t end;
};

std::optional<NameSpan> last_name(PathView path) {
  const bool extended = has_extended_prefix(path);
  const std::size_t prefix = prefix_length(path);
  auto separates = [extended](char16_t unit) {
    return extended ? unit == u'\\' : is_separator(unit);
  };
  std::size_t end = path.size();
  while (end > prefix) {
    while (end > prefix && separates(path[end - 1])) --end;
    if (end == prefix) return std::nullopt;
    std::size_t begin = end;
    while (begin > prefix && !separates(path[begin - 1])) --begin;
    const PathView component = path.substr(begin, end - begin);
    // A "." after the first component is no component of its own, except
    // in an extended-length path.
    const bool first = begin == prefix;
    if (component == u"." && !extended && !first) {
      end = begin;
      continue;
    }
    if (component == u"." || component == u"..") return std::nullopt;
    return NameSpan{begin, end};
  }
  return std::nullopt;
}

}  // namespace

bool has_extended_prefix(PathView path) {
  return path.substr(0, kExtendedPrefix.size()) == kExtendedPrefix;
}

void path_join(PathView folder, PathView name, Path& out) {
  if (has_extended_prefix(folder)) {
    join_extended(folder, name, out);
  } else {
    out.reserve(folder.size() + 1 + name.size());
    out.assign(folder);
    if (needs_separator(folder)) out.push_back(u'\\');
    out.append(name);
  }
}

Path path_join(PathView folder, PathView name) {
  Path out;
  path_join(folder, name, out);
  return out;
}

std::optional<PathView> final_component(PathView path) {
  const auto span = last_name(path);
  if (!span) return std::nullopt;
  return path.substr(span->begin, span->end - span->begin);
}

std::optional<PathView> extension_of_name(PathView name) {
  const std::size_t dot = name.rfind(u'.');
  if (dot == PathView::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

RootSplit split_root(PathView path) {
  const auto span = last_name(path);
  if (!span) return RootSplit{PathView{}, path};
  const bool extended = has_extended_prefix(path);
  const std::size_t prefix = prefix_length(path);
  // The separator right after the prefix is the root and stays with it.
  const std::size_t root_end =
      prefix +
      ((prefix < path.size() &&
        (extended ? path[prefix] == u'\\' : is_separator(path[prefix])))
           ? 1
           : 0);
  auto separates = [extended](char16_t unit) {
    return extended ? unit == u'\\' : is_separator(unit);
  };
  std::size_t parent_end = span->begin;
  for (;;) {
    while (parent_end > root_end && separates(path[parent_end - 1])) {
      --parent_end;
    }
    // A "." in front of the name names nothing: C:\t\.\data lies in C:\t.
    // Not so for a first component (".\data" lies in ".") nor in an
    // extended-length path, where "." is a name.
    if (extended || parent_end <= root_end) break;
    const std::size_t dot = parent_end - 1;
    const bool dot_component =
        path[dot] == u'.' && (dot == root_end || separates(path[dot - 1]));
    if (!dot_component || dot == prefix) break;
    parent_end = dot;
  }
  return RootSplit{path.substr(0, parent_end),
                   path.substr(span->begin, span->end - span->begin)};
}

}  // namespace quelp
