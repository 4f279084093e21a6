// The hits on stdout, as --print, --paths and -0 ask for them.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "tool/options.h"

namespace quelp_search {

class HitPrinter {
 public:
  HitPrinter(HANDLE out, const Options& options);

  [[nodiscard]] bool on_console() const { return console_; }
  // Prints the lines (or their paths), each ending in LF or NUL, in one
  // write: 0, or the system's error when the write failed (109 or 232 when
  // the reader of a pipe has gone, as after | head).
  [[nodiscard]] DWORD print(const std::vector<std::string_view>& lines);

 private:
  HANDLE out_;
  bool console_;
  bool paths_;
  char end_;
  char separator_;
  UINT code_page_;
  std::string bytes_;
};

}  // namespace quelp_search
