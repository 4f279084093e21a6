#include "windows/reparse_points.h"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace quelp::wintest {
namespace {

// The mount-point form of REPARSE_DATA_BUFFER, which user-mode headers do
// not declare.
struct MountPointHeader {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
};
constexpr std::size_t kMountPointHeaderPart = 8;  // tag, lengths, reserved

// CreateFileW / CloseHandle.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

unsigned wine_major() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return 0;
  using Version = const char*(__cdecl*)();
  // Through void (*)(), which casts to any function type without a warning.
  const auto version = reinterpret_cast<Version>(
      reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "wine_get_version")));
  if (version == nullptr) return 0;
  unsigned major = 0;
  for (const char* digit = version(); *digit >= '0' && *digit <= '9'; ++digit) {
    major = major * 10 + static_cast<unsigned>(*digit - '0');
  }
  return major;
}

unsigned windows_build() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return 0;
  using GetVersion = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
  const auto get_version = reinterpret_cast<GetVersion>(
      reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
  RTL_OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get_version == nullptr || get_version(&info) != 0) return 0;
  return info.dwBuildNumber;
}

bool wine_runs_as_root() {
  if (!under_wine()) return false;
  const Handle shadow(CreateFileW(L"Z:\\etc\\shadow", GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
  return shadow.valid();
}

bool is_reparse_point(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool make_symlink(const std::wstring& link, const std::wstring& target,
                  bool is_dir) {
  const DWORD flags = (is_dir ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // Wine returns TRUE here and makes nothing: only the link itself counts.
  CreateSymbolicLinkW(link.c_str(), target.c_str(), flags);
  return is_reparse_point(link);
}

bool make_junction(const std::wstring& link, const std::wstring& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  const std::wstring substitute = L"\\??\\" + target;
  const std::wstring& print = target;
  const std::size_t names =
      (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(MountPointHeader) + names);
  MountPointHeader header{};
  header.tag = IO_REPARSE_TAG_MOUNT_POINT;
  header.data_length = static_cast<WORD>(buffer.size() - kMountPointHeaderPart);
  header.substitute_offset = 0;
  header.substitute_length =
      static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  header.print_offset =
      static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
  header.print_length = static_cast<WORD>(print.size() * sizeof(wchar_t));
  std::memcpy(buffer.data(), &header, sizeof header);
  unsigned char* path_buffer = buffer.data() + sizeof header;
  std::memcpy(path_buffer, substitute.c_str(),
              (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(path_buffer + header.print_offset, print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));

  bool set = false;
  {
    const Handle folder(CreateFileW(
        link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD returned = 0;
    set = folder.valid() &&
          DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                          static_cast<DWORD>(buffer.size()), nullptr, 0,
                          &returned, nullptr);
  }
  if (!set) {
    RemoveDirectoryW(link.c_str());
    return false;
  }
  return is_reparse_point(link);
}

}  // namespace quelp::wintest
