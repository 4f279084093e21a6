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
//
// A file that shrinks below what was read (cut short or rewritten by
// another program) has lost lines that cannot be told from the ones that
// follow: nothing more is read from it. A file that another program holds
// without read sharing cannot be read at all for as long as it holds it.
class AppendedBytes {
 public:
  AppendedBytes(std::wstring path, std::uint64_t offset)
      : path_(std::move(path)), offset_(offset) {}

  // Appends to `bytes` what the file gained since the last read.
  void read(std::string& bytes);

  // Whether the file shrank below the bytes read (or the start offset).
  [[nodiscard]] bool shrank() const { return shrank_; }
  // The error of the last read when it failed (a file that is not there
  // yet is no failure), else 0.
  [[nodiscard]] DWORD read_error() const { return read_error_; }

 private:
  std::wstring path_;
  Handle file_;
  std::uint64_t offset_;
  // The byte before offset_ as it was read: a file cut short and grown
  // again past offset_ shows itself by another byte there.
  int last_byte_ = -1;
  bool shrank_ = false;
  DWORD read_error_ = 0;
};

}  // namespace quelp_search
