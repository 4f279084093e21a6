#include "walk/walk_entry.h"

#include "paths/path.h"

namespace quelp {

os::Result<FileFacts> WalkEntry::metadata() const {
  if (depth_ == 0) return examine_object(*os_, form_dir_);
  return examine_object(*os_, path_join(form_dir_, file_name_));
}

}  // namespace quelp
