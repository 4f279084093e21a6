#include "tool/hit_printer.h"

#include "tool/console.h"
#include "tool/hit_lines.h"

namespace quelp_search {

HitPrinter::HitPrinter(HANDLE out, const Options& options)
    : out_(out),
      console_(is_console(out)),
      paths_(options.paths),
      end_(options.nul ? '\0' : '\n'),
      separator_(options.csv != 0 ? ',' : '\t'),
      code_page_(options.sjis == 1 ? 932 : CP_UTF8) {}

DWORD HitPrinter::print(const std::vector<std::string_view>& lines) {
  // A program started without a stdout prints nowhere.
  if (out_ == nullptr || out_ == INVALID_HANDLE_VALUE) return 0;
  bytes_.clear();
  for (const std::string_view line : lines) {
    bytes_.append(paths_ ? path_of_line(line, separator_) : line);
    bytes_.push_back(end_);
  }
  if (write_bytes(out_, bytes_, code_page_)) return 0;
  const DWORD error = GetLastError();
  return error != 0 ? error : ERROR_WRITE_FAULT;
}

}  // namespace quelp_search
