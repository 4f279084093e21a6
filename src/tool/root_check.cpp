#include "tool/root_check.h"

#include "tool/handle.h"
#include "tool/library.h"

namespace quelp_search {

namespace {

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// BACKUP_SEMANTICS opens folders too; extra_flags may keep a link itself.
Handle open_path(const std::wstring& path, DWORD extra_flags) {
  return Handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                            nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | extra_flags, nullptr));
}

bool is_missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME ||
         error == ERROR_INVALID_DRIVE;
}

}  // namespace

std::wstring why_no_folder(const std::wstring& root) {
  if (root.empty()) return L"ROOT is empty";
  const Handle target = open_path(root, 0);
  if (!target.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) return root + L": access denied";
    if (is_missing(error)) {
      // The link itself is there when only its target is missing.
      if (open_path(root, FILE_FLAG_OPEN_REPARSE_POINT).valid()) {
        return root + L" is a link whose target does not exist";
      }
      return root + L" does not exist";
    }
    return root + L" cannot be opened (" + system_message(error) + L")";
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(target.get(), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return root + L" is a file, not a folder";
  }
  return root + L" is not a folder quelp.dll can search";
}

}  // namespace quelp_search
