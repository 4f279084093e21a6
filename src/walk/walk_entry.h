// The items a walk hands out. Both kinds are views into the walk's own
// listings: they stay valid until the next pull or the walk's release.
#pragma once

#include <cstdint>
#include <variant>

#include "os/os.h"
#include "os/result.h"
#include "paths/text.h"
#include "walk/examine.h"

namespace quelp {

class WalkEntry {
 public:
  // `form_dir` is the parent folder in the form system calls take it; for
  // the root entry (depth 0), the root itself. `folder_id`, when not 0, is the
  // same for two entries of one walk exactly when they come from one listing,
  // whose `parent_dir` they share.
  WalkEntry(os::Os& os, PathView parent_dir, PathView form_dir,
            PathView file_name, std::uint64_t depth, bool is_dir,
            bool is_symlink, std::uint64_t folder_id = 0)
      : os_(&os),
        parent_dir_(parent_dir),
        form_dir_(form_dir),
        file_name_(file_name),
        depth_(depth),
        is_dir_(is_dir),
        is_symlink_(is_symlink),
        folder_id_(folder_id) {}

  [[nodiscard]] PathView parent_dir() const { return parent_dir_; }
  [[nodiscard]] PathView file_name() const { return file_name_; }
  [[nodiscard]] std::uint64_t depth() const { return depth_; }
  [[nodiscard]] std::uint64_t folder_id() const { return folder_id_; }
  [[nodiscard]] bool is_dir() const { return is_dir_; }
  [[nodiscard]] bool is_symlink() const { return is_symlink_; }
  // Folders that are no link or junction: the ones the walk enters.
  [[nodiscard]] bool is_plain_folder() const { return is_dir_ && !is_symlink_; }

  // The entry's own object, examined afresh, links not followed.
  [[nodiscard]] os::Result<FileFacts> metadata() const;

 private:
  os::Os* os_;
  PathView parent_dir_;
  PathView form_dir_;
  PathView file_name_;
  std::uint64_t depth_;
  bool is_dir_;
  bool is_symlink_;
  std::uint64_t folder_id_;
};

// A failure the walk met and went past. The search skips these.
struct WalkError {
  os::Win32Error code = 0;
  std::uint64_t depth = 0;
  // The root, or the folder whose listing could not be read in full.
  PathView path;
};

struct WalkEnd {};

using WalkItem = std::variant<WalkEnd, WalkEntry, WalkError>;

}  // namespace quelp
