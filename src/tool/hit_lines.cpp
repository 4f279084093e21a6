#include "tool/hit_lines.h"

namespace quelp_search {

const std::vector<std::string_view>& HitLines::add(std::string_view bytes) {
  buffer_.erase(0, used_);
  used_ = 0;
  buffer_.append(bytes);
  whole_.clear();
  for (;;) {
    const std::size_t end = buffer_.find('\n', used_);
    if (end == buffer_.npos) break;
    if (end > used_) {
      whole_.emplace_back(buffer_.data() + used_, end - used_);
      ++count_;
    }
    used_ = end + 1;
  }
  return whole_;
}

namespace {

// Whether `path` is `name` itself, or ends with it after a separator or a
// drive's colon (the root C:name).
bool ends_with_name(std::string_view path, std::string_view name) {
  if (!path.ends_with(name)) return false;
  if (path.size() == name.size()) return true;
  const char before = path[path.size() - name.size() - 1];
  return before == '\\' || before == '/' || before == ':';
}

}  // namespace

std::string_view path_of_line(std::string_view line, char separator) {
  const std::size_t first = line.find(separator);
  if (first == line.npos) return line;
  // An empty name (the root C:\, or a name Windows gave unpaired) fits any
  // path: it is taken only when no name does.
  for (std::size_t cut = first; cut != line.npos;
       cut = line.find(separator, cut + 1)) {
    if (cut > 0 && ends_with_name(line.substr(cut + 1), line.substr(0, cut))) {
      return line.substr(cut + 1);
    }
  }
  return line.substr(first + 1);
}

}  // namespace quelp_search
