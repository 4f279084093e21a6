#include "tool/results_file.h"

#include "os/windows_os.h"
#include "results/results_format.h"
#include "search/user_folders.h"

namespace quelp_search {

// The library's own lookup and join, so that the tool reads the very file
// the search appends to. wchar_t and char16_t are both UTF-16 on Windows.
std::wstring results_file(std::int32_t csv) {
  const std::optional<quelp::Path> desktop = quelp::query_known_folder(
      quelp::os::windows_os(), quelp::os::KnownFolder::desktop);
  if (!desktop) return {};
  const quelp::Path path =
      quelp::results_path(*desktop, quelp::results_format(csv, 0));
  return {path.begin(), path.end()};
}

std::uint64_t file_size(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() ||
      !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    return 0;
  }
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
         data.nFileSizeLow;
}

namespace {

// Shared like the library shares it, so that neither side locks the other
// out.
Handle open_for_reading(const std::wstring& path) {
  return Handle(
      CreateFileW(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool seek(HANDLE file, std::uint64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

void AppendedBytes::read(std::string& bytes) {
  if (!file_.valid() && !path_.empty()) file_ = open_for_reading(path_);
  LARGE_INTEGER size;
  if (!file_.valid() || !GetFileSizeEx(file_.get(), &size) ||
      static_cast<std::uint64_t>(size.QuadPart) <= offset_ ||
      !seek(file_.get(), offset_)) {
    return;
  }
  // No further than the size: a device (a link to /dev/full under Wine)
  // would read without end.
  std::uint64_t left = static_cast<std::uint64_t>(size.QuadPart) - offset_;
  char block[65536];
  DWORD read = 0;
  while (left > 0 &&
         ReadFile(file_.get(), block,
                  static_cast<DWORD>(left < sizeof block ? left : sizeof block),
                  &read, nullptr) &&
         read > 0) {
    offset_ += read;
    left -= read;
    bytes.append(block, read);
  }
}

}  // namespace quelp_search
