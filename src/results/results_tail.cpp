#include "results/results_tail.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace quelp {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool ends_mid_line(os::Os& os, os::RawHandle file, os::RawHandle reader) {
  if (!reader.valid()) return false;
  os::FileInformation info;
  if (os.file_information(file, info) != os::kErrorSuccess) return false;
  const std::uint64_t size = os::combined_size(info.size_high, info.size_low);
  if (size == 0) return false;
  // The last byte, and the three before it for a mark that starts a line.
  char bytes[4] = {};
  const auto want =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 4));
  std::uint32_t read = 0;
  if (os.read_file_at(reader, size - want, bytes, want, read) !=
          os::kErrorSuccess ||
      read != want) {
    return false;
  }
  const std::string_view tail(bytes, want);
  if (tail.back() == '\n') return false;
  return !(tail.ends_with(kByteOrderMark) &&
           (tail.size() == kByteOrderMark.size() || tail.front() == '\n'));
}

}  // namespace quelp
