#include "tool/library.h"

#include <vector>

namespace quelp_search {

Library::Library(const std::wstring& path)
    : module_(LoadLibraryW(path.c_str())) {
  if (module_ == nullptr) error_ = GetLastError();
}

Library::~Library() {
  if (module_ != nullptr) FreeLibrary(module_);
}

SearchFunction Library::search() const {
  if (module_ == nullptr) return nullptr;
  return reinterpret_cast<SearchFunction>(
      reinterpret_cast<void*>(GetProcAddress(module_, "search_quelp")));
}

namespace {

// GetModuleFileNameW of a module, null for this program.
std::wstring module_path(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(),
                                            static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::wstring Library::loaded_path() const {
  return module_ != nullptr ? module_path(module_) : std::wstring();
}

std::wstring default_dll() {
  std::wstring path = module_path(nullptr);
  if (path.empty()) return L"quelp.dll";
  path.resize(path.find_last_of(L"\\/") + 1);
  return path + L"quelp.dll";
}

std::optional<std::wstring> file_version(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> data(size);
  void* fixed = nullptr;
  UINT fixed_size = 0;
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", &fixed, &fixed_size) ||
      fixed_size < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  const auto& info = *static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return std::to_wstring(HIWORD(info.dwFileVersionMS)) + L'.' +
         std::to_wstring(LOWORD(info.dwFileVersionMS)) + L'.' +
         std::to_wstring(HIWORD(info.dwFileVersionLS)) + L'.' +
         std::to_wstring(LOWORD(info.dwFileVersionLS));
}

std::wstring system_message(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = L"error " + std::to_wstring(error);
  if (length > 0) {
    std::wstring message(buffer, length);
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' ||
            message.back() == L' ' || message.back() == L'.')) {
      message.pop_back();
    }
    text += L": " + message;
  }
  LocalFree(buffer);
  return text;
}

}  // namespace quelp_search
