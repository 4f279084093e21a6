#include "results/result_line.h"

#include "results/shift_jis.h"

namespace quelp {

void build_utf8_line(PathView name, char separator, PathView path,
                     std::string& out) {
  out.clear();
  append_utf8_field(name, out);
  out.push_back(separator);
  append_utf8_field(path, out);
  out.push_back('\n');
}

bool build_ascii_line(PathView name, char separator, PathView path,
                      std::string& out) {
  out.clear();
  if (!append_ascii_field(name, out)) return false;
  out.push_back(separator);
  if (!append_ascii_field(path, out)) return false;
  out.push_back('\n');
  return true;
}

bool build_shift_jis_line(PathView name, char separator, PathView path,
                          std::string& out) {
  // Each UTF-16 unit takes at most two Shift_JIS bytes.
  out.resize(2 * (name.size() + path.size()) + 2);
  char* cursor = out.data();
  const std::size_t name_bytes = encode_shift_jis_field(name, cursor);
  if (name_bytes == kShiftJisUnmappable) return false;
  cursor += name_bytes;
  *cursor++ = separator;
  const std::size_t path_bytes = encode_shift_jis_field(path, cursor);
  if (path_bytes == kShiftJisUnmappable) return false;
  cursor += path_bytes;
  *cursor++ = '\n';
  out.resize(static_cast<std::size_t>(cursor - out.data()));
  return true;
}

}  // namespace quelp
