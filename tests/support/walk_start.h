// A walk started on a root given as text, examined first as the search
// examines it.
#pragma once

#include "os/os.h"
#include "paths/text.h"
#include "walk/dir_walk.h"
#include "walk/walk_policy.h"
#include "walk/walk_root.h"

namespace quelp::testing {

inline DirWalk start_walk(os::Os& os, PathView root,
                          WalkPolicy policy = kSearchWalkPolicy) {
  return DirWalk::start(os, examine_root(os, root), policy);
}

}  // namespace quelp::testing
