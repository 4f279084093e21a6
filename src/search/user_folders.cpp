#include "search/user_folders.h"

namespace quelp {
namespace {

// Owns the string the shell returned, null included.
class ShellString {
 public:
  explicit ShellString(os::Os& os) : os_(os) {}
  ShellString(const ShellString&) = delete;
  ShellString& operator=(const ShellString&) = delete;
  ~ShellString() { os_.task_mem_free(text_); }
  char16_t*& out() { return text_; }
  [[nodiscard]] const char16_t* get() const { return text_; }

 private:
  os::Os& os_;
  char16_t* text_ = nullptr;
};

}  // namespace

std::optional<Path> query_known_folder(os::Os& os, os::KnownFolder id) {
  ShellString path(os);
  if (os.known_folder_path(id, path.out()) != os::kSOk ||
      path.get() == nullptr) {
    return std::nullopt;
  }
  const std::int32_t length = os.string_length(path.get());
  return Path(path.get(), static_cast<std::size_t>(length < 0 ? 0 : length));
}

std::optional<UserFolders> lookup_user_folders(os::Os& os) {
  // Only these two decide anything: no profile is -19, no Desktop -18, and
  // the results file lies on the Desktop. The seven other known folders
  // (Music, Documents, ...) never changed a status or a byte, yet each was
  // a shell call on every search, so they are not looked up.
  if (!query_known_folder(os, os::KnownFolder::profile)) return std::nullopt;
  return UserFolders(query_known_folder(os, os::KnownFolder::desktop));
}

}  // namespace quelp
