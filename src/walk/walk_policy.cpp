#include "walk/walk_policy.h"

#include <algorithm>

namespace quelp {

bool WalkPolicy::is_pruned_name(PathView name) const {
  // The names are ASCII, so the UTF-8 form of `name` equals one of them
  // exactly when its units do; no conversion is needed to compare.
  return std::any_of(excluded_dir_names.begin(), excluded_dir_names.end(),
                     [name](std::string_view pruned) {
                       return pruned.size() == name.size() &&
                              std::equal(pruned.begin(), pruned.end(),
                                         name.begin(), [](char a, char16_t b) {
                                           return static_cast<char16_t>(a) == b;
                                         });
                     });
}

}  // namespace quelp
