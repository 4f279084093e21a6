// Helpers for the tests that run under Wine: the DLL next to the test
// program, the prefix's known folders and scratch folders that clean up.
#pragma once

#include <windows.h>
// windows.h first: the shell header builds on it.
#include <shlobj.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quelp.h"

namespace quelp::wintest {

using SearchQuelp = decltype(&search_quelp);

// The folder of the running program, ending in a backslash.
std::wstring program_folder();

// quelp.dll as the build puts it: beside the test programs.
std::wstring dll_path();

// LoadLibraryW / FreeLibrary.
class Library {
 public:
  explicit Library(const std::wstring& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  [[nodiscard]] HMODULE get() const { return module_; }
  // GetProcAddress by name or by ordinal, cast to the exported signature.
  [[nodiscard]] SearchQuelp search_quelp(const char* name) const;
  [[nodiscard]] SearchQuelp search_quelp(WORD ordinal) const;

 private:
  HMODULE module_;
};

// SHGetKnownFolderPath, or an empty text when it fails.
std::wstring known_folder(REFKNOWNFOLDERID id);

// A fresh folder under the temporary folder, removed with all it holds.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::wstring& path() const { return path_; }
  // path() + L"\\" + name.
  [[nodiscard]] std::wstring child(std::wstring_view name) const;

 private:
  std::wstring path_;
};

// Creates or replaces a file with the given bytes.
void write_file(const std::wstring& path, std::string_view bytes);

// The whole content of a file, or nothing when it cannot be opened.
std::optional<std::string> read_file(const std::wstring& path);

// One entry of a folder listing, with what a write to it would change.
struct ListedEntry {
  std::wstring name;
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  std::uint64_t last_write_time = 0;
  friend bool operator==(const ListedEntry&, const ListedEntry&) = default;
};

// A path as its folder's listing shows it (FindFirstFileW on the path).
std::optional<ListedEntry> listed_entry(const std::wstring& path);

// The entries of a folder other than "." and "..", sorted by name.
std::vector<ListedEntry> list_folder(const std::wstring& folder);

// For readable failure messages.
std::string narrow(std::wstring_view text);

}  // namespace quelp::wintest
