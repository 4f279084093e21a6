// The search's children callback: folders that hold no user files are
// pruned with everything below them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "paths/text.h"
#include "walk/listing.h"

namespace quelp {

inline constexpr std::array<std::string_view, 5> ExcludedDirNames = {
    "$RECYCLE.BIN", "System Volume Information", ".git", "node_modules",
    "AppData"};

// True when `name`, as UTF-8 with unpaired surrogates as U+FFFD, is exactly
// one of ExcludedDirNames.
[[nodiscard]] bool is_excluded_dir_name(PathView name);

// Removes every plain folder named in ExcludedDirNames; links, files and
// error items stay.
void prune_excluded_dirs(std::optional<std::uint64_t> depth, PathView path,
                         Listing& items);

}  // namespace quelp
