/*
 * Resolves the root once, examines it without following links, and follows it only if it is a
 * link; a failure ends the sequence early.
 */
#include "walk/walk_root.h"

#include "paths/windows_form.h"

namespace quelp {

WalkRoot examine_root(os::Os& os, PathView root) {
  WalkRoot result;
  result.text = root;
  result.error = resolved_form(os, root, result.form);
  if (result.error != os::kErrorSuccess) return result;
  const auto itself = examine_path(os, result.form, Links::not_followed);
  if (!itself.ok()) {
    result.error = itself.error();
    return result;
  }
  result.itself = itself.value();
  if (!result.itself.is_symlink()) {
    result.entered = result.itself.is_folder();
    return result;
  }
  // Should this fail, `itself` still describes the link, so a caller can tell it from its target.
  const auto target = examine_path(os, result.form, Links::follow);
  if (!target.ok()) {
    result.error = target.error();
    result.target_failed = true;
    return result;
  }
  result.entered = target->is_folder();
  return result;
}

}  // namespace quelp
