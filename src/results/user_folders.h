// The user's known folders, looked up once per search.
#pragma once

#include <array>
#include <optional>

#include "os/os.h"
#include "paths/text.h"

namespace quelp {

// The profile folder is always present; the other eight may be absent.
class UserFolders {
 public:
  explicit UserFolders(Path profile) : profile_(std::move(profile)) {}

  [[nodiscard]] const Path& profile() const { return profile_; }
  [[nodiscard]] const std::optional<Path>& folder(os::KnownFolder id) const {
    return others_[index(id)];
  }
  [[nodiscard]] const std::optional<Path>& desktop() const {
    return folder(os::KnownFolder::desktop);
  }
  void set(os::KnownFolder id, std::optional<Path> path) {
    others_[index(id)] = std::move(path);
  }

 private:
  static std::size_t index(os::KnownFolder id) {
    return static_cast<std::size_t>(id) - 1;
  }
  Path profile_;
  std::array<std::optional<Path>, 8> others_;
};

// SHGetKnownFolderPath for one folder; the shell's string is always freed,
// also when the query fails.
[[nodiscard]] std::optional<Path> query_known_folder(os::Os& os,
                                                     os::KnownFolder id);

// Profile first (nothing when it is unavailable, and then nothing else is
// queried), then Music, Desktop, Documents, Downloads, Pictures, Public,
// Templates and Videos.
[[nodiscard]] std::optional<UserFolders> lookup_user_folders(os::Os& os);

}  // namespace quelp
