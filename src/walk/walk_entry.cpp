#include "walk/walk_entry.h"

#include "paths/path.h"

namespace quelp {

os::Result<FileFacts> WalkEntry::metadata() const {
  return examine_object(*os_, path_join(parent_dir_, file_name_));
}

}  // namespace quelp
