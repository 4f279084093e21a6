#include "tool/console.h"

#include <string>

namespace quelp_search {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode) != 0;
}

namespace {

bool write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()),
                   &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// A console gets UTF-16 through WriteConsoleW, so that any path shows.
bool write_console(HANDLE handle, std::wstring_view text) {
  DWORD written = 0;
  return WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()),
                       &written, nullptr) != 0;
}

}  // namespace

void write_text(HANDLE handle, std::wstring_view text) {
  if (text.empty()) return;
  if (is_console(handle)) {
    write_console(handle, text);
    return;
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                       static_cast<int>(text.size()), nullptr,
                                       0, nullptr, nullptr);
  if (size <= 0) return;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      bytes.data(), size, nullptr, nullptr);
  write_all(handle, bytes);
}

bool write_bytes(HANDLE handle, std::string_view bytes, UINT code_page) {
  if (bytes.empty()) return true;
  if (!is_console(handle)) return write_all(handle, bytes);
  const int size = MultiByteToWideChar(
      code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (size <= 0) return true;  // nothing that shows
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(),
                      static_cast<int>(bytes.size()), text.data(), size);
  return write_console(handle, text);
}

void out(std::wstring_view text) {
  write_text(GetStdHandle(STD_OUTPUT_HANDLE), text);
}
void err(std::wstring_view text) {
  write_text(GetStdHandle(STD_ERROR_HANDLE), text);
}

}  // namespace quelp_search
