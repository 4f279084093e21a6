// The root of a walk, resolved and examined once, before anything else is
// read. The walk reports every path in the host's own text, but hands every
// system call a path inside its `form`: a host thread that changes the current
// folder while a relative root is searched changes nothing, and a long root
// is not made absolute again for every folder below it.
#pragma once

#include "os/os.h"
#include "paths/text.h"
#include "walk/examine.h"

namespace quelp {

struct WalkRoot {
  // As the host gave it; it outlives the walk.
  PathView text;
  // Absolute, in the extended-length form, as Windows resolves `text`.
  Path form;
  // The system error that ended the examination; 0 when it succeeded.
  os::Win32Error error = os::kErrorSuccess;
  // The error arose when following the root, a link, to its target.
  bool target_failed = false;
  // The root itself, links not followed.
  FileFacts itself;
  // A plain folder, or a link whose final target is a folder: listed.
  bool entered = false;

  // What the root check accepts: a folder, links followed.
  [[nodiscard]] bool is_searchable() const {
    return error == os::kErrorSuccess && entered;
  }
};

// Resolves `root` with one GetFullPathNameW (none for \\?\ and \??\ roots),
// then examines it, and its target when it is a link.
[[nodiscard]] WalkRoot examine_root(os::Os& os, PathView root);

}  // namespace quelp
