#include "walk/walk_root.h"

#include "paths/windows_form.h"

namespace quelp {

WalkRoot examine_root(os::Os& os, PathView root) {
  WalkRoot result;
  result.text = root;
  result.error = resolved_form(os, root, result.system);
  if (result.error != os::kErrorSuccess) return result;
  const auto itself = examine_path(os, result.system, Links::not_followed);
  if (!itself.ok()) {
    result.error = itself.error();
    return result;
  }
  result.itself = itself.value();
  if (!result.itself.is_link()) {
    result.entered = result.itself.is_folder();
    return result;
  }
  const auto target = examine_path(os, result.system, Links::follow);
  if (!target.ok()) {
    result.error = target.error();
    result.target_failed = true;
    return result;
  }
  result.entered = target->is_folder();
  return result;
}

}  // namespace quelp
