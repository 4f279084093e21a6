// The bytes of one result line: name, separator, full path, LF. Nothing is
// quoted or escaped, in either file; only a CR or LF inside the name or path
// becomes U+FFFD, like an unpaired surrogate, so that each hit is one line.
//
// The hits of one folder share the path's folder part, which is most of a
// line: it is encoded once and reused while the hits that follow share it.
// Each unit encodes on its own but a surrogate pair, so a path cut anywhere
// but inside a pair encodes into the same bytes as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "paths/text.h"

namespace quelp {

// Replaces `out` with `text` as a field (name or path) of a line: UTF-8,
// unpaired surrogates, CRs and LFs as U+FFFD; or Shift_JIS, false (and `out`
// unspecified) when a character has no form there, a CR or LF included (it
// stands for U+FFFD). ASCII units go out as they are, in either encoding.
[[nodiscard]] bool encode_field(PathView text, bool shift_jis,
                                std::string& out);

// The same at `out`, which has room for field_room(text.size(), shift_jis)
// bytes: the bytes written, or kUnencodable when Shift_JIS has no form.
inline constexpr std::size_t kUnencodable = static_cast<std::size_t>(-1);
[[nodiscard]] constexpr std::size_t field_room(std::size_t units,
                                               bool shift_jis) {
  return (shift_jis ? 2 : 3) * units;
}
[[nodiscard]] std::size_t encode_field_at(PathView text, bool shift_jis,
                                          char* out);

// Where `name` begins as the end of `path`, when the path ends with it and
// the cut parts no surrogate pair; none otherwise.
[[nodiscard]] std::optional<std::size_t> name_start(PathView name,
                                                    PathView path);

// The encoded folder part of the last line asked for. It is keyed on the
// units themselves, so one folder's bytes never serve another's line.
class FolderPartCache {
 public:
  explicit FolderPartCache(bool shift_jis);

  // The bytes of `folder`, encoded again only when it differs from the last
  // folder asked for; null when Shift_JIS has no form for it.
  [[nodiscard]] const std::string* encoded(PathView folder);
  // The same for the folder part of path_join(parent_dir, name), which is
  // one for every name: path_join(parent_dir, u""). Keyed on the parent's
  // units, apart from the folders of `encoded`; or, when `id` is not 0, on
  // `id`, which the caller gives to one parent's units only (a walk's
  // listing: comparing the units for every hit costs more than the rest of
  // its line).
  [[nodiscard]] const std::string* encoded_parent(PathView parent_dir,
                                                  std::uint64_t id = 0);

 private:
  [[nodiscard]] bool same_key(PathView units, bool parent) const;

  bool shift_jis_;
  bool known_ = false;
  bool parent_ = false;  // folder_ is a parent, not a folder part
  bool encodable_ = false;
  std::uint64_t id_ = 0;  // the parent's id, 0 for none
  Path folder_;
  Path joined_;  // a parent's folder part, as it is encoded
  std::string bytes_;
};

}  // namespace quelp
