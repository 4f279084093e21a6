// The results file that quelp.dll appends to, as this tool watches and
// reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "handle.h"

namespace quelp_search {

// The Desktop folder joined with the file name as the library joins them.
// Empty when the Desktop is unknown.
std::wstring results_file(std::int32_t csv);

// The size of the file now; 0 when it does not exist yet.
std::uint64_t file_size(const std::wstring& path);

// The bytes from offset to the end of the file, or nothing when it cannot
// be read.
std::optional<std::string> read_from(const std::wstring& path,
                                     std::uint64_t offset);

// Counts the lines appended to the results file since offset. The library
// shares the file for reading and writes it in blocks, so the count trails
// the search a little; the final count is the search's own.
class AppendedLines {
 public:
  AppendedLines(std::wstring path, std::uint64_t offset)
      : path_(std::move(path)), offset_(offset) {}

  std::uint64_t poll();

 private:
  std::wstring path_;
  Handle file_;
  std::uint64_t offset_;
  std::uint64_t lines_ = 0;
};

}  // namespace quelp_search
