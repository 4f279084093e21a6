#include "results/result_line.h"

#include <cstring>

#include "paths/path.h"
#include "results/shift_jis.h"

namespace quelp {
namespace {

// char_traits<char16_t> compares unit by unit; this is the same test in one
// block compare.
bool same_units(const char16_t* a, const char16_t* b, std::size_t count) {
  return std::memcmp(a, b, count * sizeof(char16_t)) == 0;
}

}  // namespace

bool encode_field(PathView text, bool shift_jis, std::string& out) {
  out.clear();
  if (!shift_jis) {
    append_utf8_field(text, out);
    return true;
  }
  // Each UTF-16 unit takes at most two Shift_JIS bytes.
  out.resize(2 * text.size());
  const std::size_t bytes = encode_shift_jis_field(text, out.data());
  if (bytes == kShiftJisUnmappable) return false;
  out.resize(bytes);
  return true;
}

std::size_t encode_field_at(PathView text, bool shift_jis, char* out) {
  if (!shift_jis) return put_utf8_field(text, out);
  const std::size_t bytes = encode_shift_jis_field(text, out);
  return bytes == kShiftJisUnmappable ? kUnencodable : bytes;
}

std::optional<std::size_t> name_start(PathView name, PathView path) {
  if (name.size() > path.size()) return std::nullopt;
  const std::size_t start = path.size() - name.size();
  if (!same_units(path.data() + start, name.data(), name.size())) {
    return std::nullopt;
  }
  if (start != 0 && !name.empty() && is_high_surrogate(path[start - 1]) &&
      is_low_surrogate(name.front())) {
    return std::nullopt;
  }
  return start;
}

FolderPartCache::FolderPartCache(bool shift_jis) : shift_jis_(shift_jis) {
  folder_.reserve(512);
  joined_.reserve(512);
  bytes_.reserve(1024);
}

bool FolderPartCache::same_key(PathView units, bool parent) const {
  return known_ && parent_ == parent && units.size() == folder_.size() &&
         same_units(units.data(), folder_.data(), units.size());
}

const std::string* FolderPartCache::encoded(PathView folder) {
  if (!same_key(folder, false)) {
    known_ = false;  // until both are the new folder's
    folder_.assign(folder);
    parent_ = false;
    id_ = 0;
    encodable_ = encode_field(folder, shift_jis_, bytes_);
    known_ = true;
  }
  return encodable_ ? &bytes_ : nullptr;
}

const std::string* FolderPartCache::encoded_parent(PathView parent_dir,
                                                   std::uint64_t id) {
  const bool same_id = id != 0 && known_ && parent_ && id == id_;
  if (!same_id && !same_key(parent_dir, true)) {
    known_ = false;
    folder_.assign(parent_dir);
    parent_ = true;
    path_join(parent_dir, PathView{}, joined_);
    encodable_ = encode_field(joined_, shift_jis_, bytes_);
    known_ = true;
  }
  id_ = id;
  return encodable_ ? &bytes_ : nullptr;
}

}  // namespace quelp
