// What a path is, and how paths are taken apart and joined. Both '\' and
// '/' separate, except after the extended-length prefix "\\?\", where only
// '\' does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quelp {

// A path or a name: the exact UTF-16 units the host passed or Windows
// returned, unpaired surrogates included. Nothing normalises it.
using Path = std::u16string;
using PathView = std::u16string_view;

// The prefixes that Win32 reads at the front of a path.
inline constexpr PathView kExtendedPrefix = u"\\\\?\\";
inline constexpr PathView kExtendedUncPrefix = u"\\\\?\\UNC\\";
inline constexpr PathView kNtPrefix = u"\\??\\";
inline constexpr PathView kDevicePrefix = u"\\\\.\\";

[[nodiscard]] constexpr bool is_separator(char16_t unit) {
  return unit == u'\\' || unit == u'/';
}

// A drive designator at the front: one unit that is no separator, then ':'.
[[nodiscard]] constexpr bool has_drive_designator(PathView path) {
  return path.size() >= 2 && !is_separator(path[0]) && path[1] == u':';
}

// Two separators at the front: a network path, or a device or
// extended-length one.
[[nodiscard]] constexpr bool begins_with_two_separators(PathView path) {
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

// "\\?\" in any of its forms, "\\?\UNC\" included.
[[nodiscard]] bool has_extended_prefix(PathView path);

// Length of the prefix of `path`, where its names begin: a drive designator
// (C:), a network share (\\server\share), or an extended-length or device
// prefix with the volume or share it names. 0 without one.
[[nodiscard]] std::size_t prefix_length(PathView path);

// Joins folder path `folder` and one name into `out` (replacing its
// content). The name is never read as a path: under Wine a listed name can
// be "C:" or "\\windows", and it must stay inside `folder` all the same.
//
// - An extended-length folder ("\\?\..."): each run of backslashes after
//   the prefix becomes one and a trailing one goes, then one backslash and
//   the name. '/' is an ordinary unit there.
// - Any other folder: the folder, then one backslash, then the name. The
//   backslash is left out when the folder is empty, ends in a separator, or
//   is a bare drive designator ("C:" gives the drive-relative "C:name").
// Nothing else changes: '/', "." and "..", and letter case stay as they are.
void path_join(PathView folder, PathView name, Path& out);
[[nodiscard]] Path path_join(PathView folder, PathView name);

// The last component of `path` when it is a name: trailing separators and,
// outside extended-length paths, trailing "." components do not count. None
// for "..", ".", or a bare prefix and root.
[[nodiscard]] std::optional<PathView> final_component(PathView path);

// The text after the last dot of `name`; none without a dot or when the only
// dot is the first character. Empty when `name` ends in a dot. Defined here:
// the filter asks it of every entry, and a call into another unit costs the
// rejected entry a third of its time.
[[nodiscard]] constexpr std::optional<PathView> extension_of_name(
    PathView name) {
  const std::size_t dot = name.rfind(u'.');
  if (dot == PathView::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// The root path split into the folder in front of its last name and that
// name; a root that ends in a prefix, "." or ".." is all name.
struct RootSplit {
  PathView parent_dir;
  PathView file_name;
};
[[nodiscard]] RootSplit split_root(PathView path);

}  // namespace quelp
