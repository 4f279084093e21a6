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
  if (shrank_ || path_.empty()) return;
  if (!file_.valid()) {
    file_ = open_for_reading(path_);
    if (!file_.valid()) {
      const DWORD error = GetLastError();
      // Not made yet: the search has not written its first block.
      read_error_ = error == ERROR_FILE_NOT_FOUND ? 0 : error;
      return;
    }
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file_.get(), &size)) {
    read_error_ = GetLastError();
    return;
  }
  const auto end = static_cast<std::uint64_t>(size.QuadPart);
  if (end < offset_) {
    shrank_ = true;
    return;
  }
  // From the byte before the offset on, to see that it is still the one
  // read last time.
  const std::uint64_t from = last_byte_ >= 0 ? offset_ - 1 : offset_;
  if (end <= from) return;
  if (!seek(file_.get(), from)) {
    read_error_ = GetLastError();
    return;
  }
  // No further than the size: a device (a link to /dev/full under Wine)
  // would read without end.
  std::uint64_t left = end - from;
  char block[65536];
  DWORD read = 0;
  bool first = from != offset_;
  read_error_ = 0;
  while (left > 0) {
    if (!ReadFile(file_.get(), block,
                  static_cast<DWORD>(left < sizeof block ? left : sizeof block),
                  &read, nullptr)) {
      read_error_ = GetLastError();
      return;
    }
    if (read == 0) return;
    left -= read;
    const char* data = block;
    if (first) {
      first = false;
      if (static_cast<unsigned char>(block[0]) != last_byte_) {
        shrank_ = true;
        return;
      }
      ++data;
      --read;
    }
    if (read == 0) continue;
    offset_ += read;
    last_byte_ = static_cast<unsigned char>(data[read - 1]);
    bytes.append(data, read);
  }
}

}  // namespace quelp_search
