#include "windows/win_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace quelp::wintest {
namespace {

// Set-up failures are reported to the running test, which then fails.
void report(const char* what) {
  ADD_FAILURE() << what << " failed with error " << GetLastError();
}

// CreateFileW / CloseHandle.
class File {
 public:
  File(const std::wstring& path, DWORD access, DWORD disposition)
      : handle_(CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~File() {
    if (valid()) CloseHandle(handle_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// FindFirstFileW / FindClose.
class Find {
 public:
  Find(const std::wstring& pattern, WIN32_FIND_DATAW& data)
      : handle_(FindFirstFileW(pattern.c_str(), &data)) {}
  ~Find() {
    if (valid()) FindClose(handle_);
  }
  Find(const Find&) = delete;
  Find& operator=(const Find&) = delete;

  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool is_dot_or_dot_dot(const wchar_t* name) {
  return std::wstring_view(name) == L"." || std::wstring_view(name) == L"..";
}

ListedEntry to_entry(const WIN32_FIND_DATAW& data) {
  return ListedEntry{
      data.cFileName, data.dwFileAttributes,
      (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
      (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
          data.ftLastWriteTime.dwLowDateTime};
}

void remove_tree(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  {
    Find find(folder + L"\\*", data);
    if (find.valid()) {
      do {
        if (is_dot_or_dot_dot(data.cFileName)) continue;
        const std::wstring path = folder + L"\\" + data.cFileName;
        const bool is_symlink =
            (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && is_symlink) {
          RemoveDirectoryW(path.c_str());  // the link, not what it names
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          remove_tree(path);
        } else {
          SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(path.c_str());
        }
      } while (FindNextFileW(find.get(), &data));
    }
  }
  RemoveDirectoryW(folder.c_str());
}

template <typename Function>
SearchQuelp as_search_quelp(Function* address) {
  // Through void (*)(): the one function type that GCC lets any other be
  // cast to and from without a warning.
  return reinterpret_cast<SearchQuelp>(reinterpret_cast<void (*)()>(address));
}

}  // namespace

std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(),
                                            static_cast<DWORD>(path.size()));
    if (length == 0) {
      report("GetModuleFileNameW");
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring dll_path() { return program_folder() + L"quelp.dll"; }

Library::Library(const std::wstring& path)
    : module_(LoadLibraryW(path.c_str())) {}

Library::~Library() {
  if (module_ != nullptr) FreeLibrary(module_);
}

SearchQuelp Library::search_quelp(const char* name) const {
  return as_search_quelp(GetProcAddress(module_, name));
}

SearchQuelp Library::search_quelp(WORD ordinal) const {
  return as_search_quelp(GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)));
}

std::wstring known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT status = SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::wstring result = SUCCEEDED(status) && path != nullptr ? path : L"";
  CoTaskMemFree(path);
  return result;
}

TempFolder::TempFolder() {
  static std::atomic<unsigned> counter{0};
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) {
    report("GetTempPathW");
    return;
  }
  // Test processes run side by side: the process id keeps them apart.
  for (;;) {
    path_ = std::wstring(base) + L"quelp-test-" +
            std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter++);
    if (CreateDirectoryW(path_.c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      report("CreateDirectoryW");
      path_.clear();
      return;
    }
  }
}

TempFolder::~TempFolder() {
  // The extended form reaches names that Win32 would rewrite ("trail.",
  // "con") and paths past MAX_PATH as they are.
  if (!path_.empty()) remove_tree(L"\\\\?\\" + path_);
}

std::wstring TempFolder::child(std::wstring_view name) const {
  return path_ + L"\\" + std::wstring(name);
}

void write_file(const std::wstring& path, std::string_view bytes) {
  File file(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (!file.valid()) {
    report("CreateFileW");
    return;
  }
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                 &written, nullptr) ||
      written != bytes.size()) {
    report("WriteFile");
  }
}

std::optional<std::string> read_file(const std::wstring& path) {
  File file(path, GENERIC_READ, OPEN_EXISTING);
  if (!file.valid()) return std::nullopt;
  std::string content;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
    content.append(buffer, got);
  }
  return content;
}

std::optional<ListedEntry> listed_entry(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  Find find(path, data);
  if (!find.valid()) return std::nullopt;
  return to_entry(data);
}

std::vector<ListedEntry> list_folder(const std::wstring& folder) {
  std::vector<ListedEntry> entries;
  WIN32_FIND_DATAW data;
  Find find(folder + L"\\*", data);
  if (!find.valid()) return entries;
  do {
    if (!is_dot_or_dot_dot(data.cFileName)) entries.push_back(to_entry(data));
  } while (FindNextFileW(find.get(), &data));
  std::sort(entries.begin(), entries.end(),
            [](const ListedEntry& a, const ListedEntry& b) {
              return a.name < b.name;
            });
  return entries;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                       static_cast<int>(text.size()), nullptr,
                                       0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      result.data(), size, nullptr, nullptr);
  return result;
}

}  // namespace quelp::wintest
