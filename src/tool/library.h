// quelp.dll, loaded at run time as most hosts load it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "quelp.h"

namespace quelp_search {

using SearchFunction = decltype(&search_quelp);

class Library {
 public:
  explicit Library(const std::wstring& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Null when the DLL did not load; load_error() then says why.
  [[nodiscard]] HMODULE get() const { return module_; }
  [[nodiscard]] DWORD load_error() const { return error_; }
  // Null when the DLL has no such export.
  [[nodiscard]] SearchFunction search() const;
  // The file Windows actually loaded.
  [[nodiscard]] std::wstring loaded_path() const;

 private:
  HMODULE module_;
  DWORD error_ = 0;
};

// quelp.dll beside this program: a full path, so that no quelp.dll in the
// current folder or on PATH is taken instead.
std::wstring default_dll();

// The file version of a binary's version resource, as "1.0.2.0".
std::optional<std::wstring> file_version(const std::wstring& path);

// "error 5: Access is denied", as the system words it.
std::wstring system_message(DWORD error);

}  // namespace quelp_search
