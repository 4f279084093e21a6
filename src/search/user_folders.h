// The user's known folders, looked up once per search.
#pragma once

#include <optional>

#include "os/os.h"
#include "paths/text.h"

namespace quelp {

// The profile folder is always present; the Desktop folder may be absent.
class UserFolders {
 public:
  UserFolders(Path profile, std::optional<Path> desktop)
      : profile_(std::move(profile)), desktop_(std::move(desktop)) {}

  [[nodiscard]] const Path& profile() const { return profile_; }
  [[nodiscard]] const std::optional<Path>& desktop() const { return desktop_; }

 private:
  Path profile_;
  std::optional<Path> desktop_;
};

// SHGetKnownFolderPath for one folder; the shell's string is always freed,
// also when the query fails.
[[nodiscard]] std::optional<Path> query_known_folder(os::Os& os,
                                                     os::KnownFolder id);

// Profile first (nothing when it is unavailable, and then nothing else is
// queried), then Desktop.
[[nodiscard]] std::optional<UserFolders> lookup_user_folders(os::Os& os);

}  // namespace quelp
