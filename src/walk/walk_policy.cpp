#include "walk/prune.h"

#include <algorithm>

namespace quelp {

bool is_excluded_dir_name(PathView name) {
  // The names are ASCII, so the UTF-8 form of `name` equals one of them
  // exactly when its units do; no conversion is needed to compare.
  return std::any_of(ExcludedDirNames.begin(), ExcludedDirNames.end(),
                     [name](std::string_view excluded) {
                       return excluded.size() == name.size() &&
                              std::equal(excluded.begin(), excluded.end(),
                                         name.begin(), [](char a, char16_t b) {
                                           return static_cast<char16_t>(a) == b;
                                         });
                     });
}

void prune_excluded_dirs(std::optional<std::uint64_t> /*depth*/,
                         PathView /*path*/, Listing& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ListingItem& item = items[i];
    if (!item.is_error() && item.is_plain_folder() &&
        is_excluded_dir_name(item.file_name())) {
      items.remove(i);
    }
  }
}

}  // namespace quelp
