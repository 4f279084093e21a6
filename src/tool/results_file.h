// The results file that quelp.dll appends to, as this tool watches and
// reads it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "tool/handle.h"

namespace quelp_search {

// The Desktop folder joined with the file name as the library joins them.
// Empty when the Desktop is unknown.
std::wstring results_file(std::int32_t csv);

// The size of the file now; 0 when it does not exist yet.
std::uint64_t file_size(const std::wstring& path);

// What the results file gains after offset, read as it grows. The library
// shares the file for reading and writes it in blocks, so what is read
// trails the search a little; a read after the search has ended gets the
// rest.
class AppendedBytes {
 public:
  AppendedBytes(std::wstring path, std::uint64_t offset)
      : path_(std::move(path)), offset_(offset) {}

  // Appends to `bytes` what the file gained since the last read.
  void read(std::string& bytes);

 private:
  std::wstring path_;
  Handle file_;
  std::uint64_t offset_;
};

}  // namespace quelp_search
