#include "results_file.h"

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

std::optional<std::string> read_from(const std::wstring& path,
                                     std::uint64_t offset) {
  const Handle file = open_for_reading(path);
  if (!file.valid() || !seek(file.get(), offset)) return std::nullopt;
  std::string bytes;
  char block[65536];
  DWORD read = 0;
  while (ReadFile(file.get(), block, sizeof block, &read, nullptr) &&
         read > 0) {
    bytes.append(block, read);
  }
  return bytes;
}

std::uint64_t AppendedLines::poll() {
  if (!file_.valid() && !path_.empty()) file_ = open_for_reading(path_);
  if (!file_.valid() || !seek(file_.get(), offset_)) return lines_;
  char block[65536];
  DWORD read = 0;
  while (ReadFile(file_.get(), block, sizeof block, &read, nullptr) &&
         read > 0) {
    offset_ += read;
    for (DWORD i = 0; i < read; ++i) lines_ += block[i] == '\n' ? 1 : 0;
  }
  return lines_;
}

}  // namespace quelp_search
