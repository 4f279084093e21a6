#include "walk/walk_entry.h"

#include "paths/path.h"

namespace quelp {

os::Result<FileFacts> WalkEntry::metadata() const {
  if (system_is_host_text_) {
    return examine_object(*os_, path_join(parent_dir_, file_name_));
  }
  if (depth_ == 0) return examine_object(*os_, system_dir_);
  return examine_object(*os_, path_join(system_dir_, file_name_));
}

}  // namespace quelp
