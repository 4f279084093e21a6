// How paths are taken apart and joined. Both '\' and '/' separate, except
// after the extended-length prefix "\\?\", where only '\' does.
#pragma once

#include <cstddef>
#include <optional>

#include "paths/text.h"

namespace quelp {

[[nodiscard]] constexpr bool is_separator(char16_t unit) {
  return unit == u'\\' || unit == u'/';
}

// "\\?\" in any of its forms, "\\?\UNC\" included.
[[nodiscard]] bool has_extended_prefix(PathView path);

// Joins folder path `folder` and one name into `out` (replacing its
// content). The name is never read as a path: under Wine a listed name can
// be "C:" or "\\windows", and it must stay inside `folder` all the same.
void path_join(PathView folder, PathView name, Path& out);
[[nodiscard]] Path path_join(PathView folder, PathView name);

// The last component of `path` when it is a name: trailing separators and,
// outside extended-length paths, trailing "." components do not count. None
// for "..", ".", or a bare prefix and root.
[[nodiscard]] std::optional<PathView> final_component(PathView path);

// The text after the last dot of `name`; none without a dot or when the only
// dot is the first character. Empty when `name` ends in a dot.
[[nodiscard]] std::optional<PathView> extension_of_name(PathView name);

// The root path split into the folder in front of its last name and that
// name; a root that ends in a prefix, "." or ".." is all name.
struct RootSplit {
  PathView parent_dir;
  PathView file_name;
};
[[nodiscard]] RootSplit split_root(PathView path);

}  // namespace quelp
