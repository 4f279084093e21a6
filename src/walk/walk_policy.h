// What a walk leaves out, decided in one place. Both rules are applied to
// each listing record as it is read; what they leave out is neither
// delivered nor entered, so a pruned folder takes its whole subtree along.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "paths/text.h"

namespace quelp {

// Folders that hold no user files.
inline constexpr std::array<std::string_view, 5> ExcludedDirNames = {
    "$RECYCLE.BIN", "System Volume Information", ".git", "node_modules",
    "AppData"};

struct WalkPolicy {
  // The hidden-name rule: below the root, a name that begins with a dot is
  // left out. A name that is not well-formed UTF-16 is never hidden, and the
  // root never is: a root named .cache is walked.
  bool hide_dot_names = false;
  // Plain folders whose names, as UTF-8 with unpaired surrogates as U+FFFD,
  // are exactly one of these ASCII names are left out, the root among them;
  // files and links of such names stay.
  std::span<const std::string_view> excluded_dir_names;

  [[nodiscard]] bool keeps_root(PathView name, bool is_plain_folder) const {
    return !is_plain_folder || !is_pruned_name(name);
  }
  [[nodiscard]] bool keeps_child(PathView name, bool is_plain_folder) const {
    if (hide_dot_names && is_hidden_name(name)) return false;
    return keeps_root(name, is_plain_folder);
  }

  [[nodiscard]] static bool is_hidden_name(PathView name) {
    return !name.empty() && name.front() == u'.' && is_well_formed(name);
  }
  [[nodiscard]] bool is_pruned_name(PathView name) const;
};

// The search's policy: dot-names hidden, ExcludedDirNames pruned.
inline constexpr WalkPolicy kSearchWalkPolicy{true, ExcludedDirNames};

}  // namespace quelp
