// The user's known folders, looked up once per search.
#pragma once

#include <optional>

#include "os/os.h"
#include "paths/text.h"

namespace quelp {

// What a search found of the user's folders: the profile was there (its
// path decides nothing, so it is not kept); the Desktop folder may be absent.
class UserFolders {
 public:
  explicit UserFolders(std::optional<Path> desktop)
      : desktop_(std::move(desktop)) {}

  [[nodiscard]] const std::optional<Path>& desktop() const { return desktop_; }

 private:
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
