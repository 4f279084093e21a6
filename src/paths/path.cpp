#include "paths/path.h"

#include <algorithm>
#include <bit>

#include "os/compiler.h"

namespace quelp {
namespace {

// Whether `unit` separates components: after the extended-length prefix
// only '\' does.
bool separates(char16_t unit, bool extended) {
  return extended ? unit == u'\\' : is_separator(unit);
}

// Index of the first separator at or after `from` (or the end).
std::size_t find_separator(PathView path, std::size_t from, bool extended) {
  while (from < path.size() && !separates(path[from], extended)) ++from;
  return from;
}

// Length of a "\\server\share" prefix (two separators already checked).
std::size_t share_prefix_length(PathView path, std::size_t server_start,
                                bool extended) {
  const std::size_t server_end = find_separator(path, server_start, extended);
  if (server_end == path.size()) return server_end;
  return find_separator(path, server_end + 1, extended);
}

// Where the first two backslashes in a row at or after `from` begin; npos
// when there are none. Every folder the walk enters is joined twice in its
// extended form, so the units are looked at eight at a time: each block is
// matched against the one a unit further on.
std::size_t find_backslash_pair(PathView path, std::size_t from) {
  const char16_t* units = path.data();
#if QUELP_HAVE_SSE2
  constexpr std::size_t kBlock = 8;
  const __m128i backslash = _mm_set1_epi16(static_cast<short>(u'\\'));
  for (; from + kBlock < path.size(); from += kBlock) {
    const __m128i here =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + from));
    const __m128i next =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + from + 1));
    const int mask = _mm_movemask_epi8(_mm_and_si128(
        _mm_cmpeq_epi16(here, backslash), _mm_cmpeq_epi16(next, backslash)));
    if (mask != 0) {
      return from + static_cast<std::size_t>(
                        std::countr_zero(static_cast<unsigned>(mask))) /
                        2;
    }
  }
#endif
  for (; from + 1 < path.size(); ++from) {
    if (units[from] == u'\\' && units[from + 1] == u'\\') return from;
  }
  return PathView::npos;
}

// An extended-length folder: runs of backslashes after the prefix become
// one, a trailing one goes, then one backslash and the name. The unit right
// after the prefix always stays; each later backslash that follows another
// goes, and the stretches between are copied whole.
void join_extended(PathView folder, PathView name, Path& out) {
  const std::size_t kept = std::min(folder.size(), kExtendedPrefix.size() + 1);
  out.reserve(folder.size() + 1 + name.size());
  out.assign(folder.substr(0, kept));
  for (std::size_t from = kept; from < folder.size();) {
    const std::size_t pair = find_backslash_pair(folder, from - 1);
    if (pair == PathView::npos) {
      out.append(folder.substr(from));
      break;
    }
    out.append(folder.substr(from, pair + 1 - from));
    from = pair + 2;
  }
  if (out.size() > kExtendedPrefix.size() && out.back() == u'\\') {
    out.pop_back();
  }
  out.push_back(u'\\');
  out.append(name);
}

bool needs_separator(PathView folder) {
  if (folder.empty() || is_separator(folder.back())) return false;
  return !(folder.size() == 2 && has_drive_designator(folder));
}

// Where the last name of `path` begins and ends, if it has one.
struct NameSpan {
  std::size_t begin;
  std::size_t end;
};

std::optional<NameSpan> last_name(PathView path) {
  const bool extended = has_extended_prefix(path);
  const std::size_t prefix = prefix_length(path);
  std::size_t end = path.size();
  while (end > prefix) {
    while (end > prefix && separates(path[end - 1], extended)) --end;
    if (end == prefix) return std::nullopt;
    std::size_t begin = end;
    while (begin > prefix && !separates(path[begin - 1], extended)) --begin;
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

std::size_t prefix_length(PathView path) {
  if (has_extended_prefix(path)) {
    const PathView rest = path.substr(kExtendedPrefix.size());
    if (path.substr(0, kExtendedUncPrefix.size()) == kExtendedUncPrefix) {
      return share_prefix_length(path, kExtendedUncPrefix.size(), true);
    }
    if (has_drive_designator(rest)) return kExtendedPrefix.size() + 2;
    return find_separator(path, kExtendedPrefix.size(), true);
  }
  if (path.substr(0, kDevicePrefix.size()) == kDevicePrefix) {
    return find_separator(path, kDevicePrefix.size(), false);
  }
  if (begins_with_two_separators(path)) {
    return share_prefix_length(path, 2, false);
  }
  if (has_drive_designator(path)) return 2;
  return 0;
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

RootSplit split_root(PathView path) {
  const auto span = last_name(path);
  if (!span) return RootSplit{PathView{}, path};
  const bool extended = has_extended_prefix(path);
  const std::size_t prefix = prefix_length(path);
  // The separator right after the prefix is the root and stays with it.
  const std::size_t root_end =
      prefix +
      ((prefix < path.size() && separates(path[prefix], extended)) ? 1 : 0);
  std::size_t parent_end = span->begin;
  for (;;) {
    while (parent_end > root_end && separates(path[parent_end - 1], extended)) {
      --parent_end;
    }
    // A "." in front of the name names nothing: C:\t\.\data lies in C:\t.
    // Not so for a first component (".\data" lies in ".") nor in an
    // extended-length path, where "." is a name.
    if (extended || parent_end <= root_end) break;
    const std::size_t dot = parent_end - 1;
    const bool dot_component =
        path[dot] == u'.' &&
        (dot == root_end || separates(path[dot - 1], extended));
    if (!dot_component || dot == prefix) break;
    parent_end = dot;
  }
  return RootSplit{path.substr(0, parent_end),
                   path.substr(span->begin, span->end - span->begin)};
}

}  // namespace quelp
