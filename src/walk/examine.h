// Examining a path for its attributes, size and reparse tag.
#pragma once

#include <cstdint>

#include "os/os.h"
#include "os/result.h"
#include "paths/text.h"

namespace quelp {

// A link, which the walk never enters: a name-surrogate reparse point
// (symbolic link, junction), or a reparse point without a tag. Windows tags
// every reparse point, but Wine lists a Unix symlink to a folder as 0x410
// with tag 0; entered, `ln -s .. up` loops and `ln -s / top` leaves the tree.
// Other tagged reparse points (cloud placeholders) are ordinary.
[[nodiscard]] constexpr bool is_symlink_record(std::uint32_t attributes,
                                               std::uint32_t reparse_tag) {
  return (attributes & os::kAttributeReparsePoint) != 0 &&
         (reparse_tag == 0 ||
          (reparse_tag & os::kReparseTagNameSurrogate) != 0);
}

struct FileFacts {
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  std::uint32_t reparse_tag = 0;

  [[nodiscard]] bool is_symlink() const {
    return is_symlink_record(attributes, reparse_tag);
  }
  [[nodiscard]] bool is_folder() const {
    return (attributes & os::kAttributeDirectory) != 0 && !is_symlink();
  }
};

enum class Links : std::uint8_t { follow, not_followed };

// Without following, a link describes itself; following, its final target.
// Opens the path; when the open is refused (access, sharing) the folder
// listing's record of the path (without trailing separators) stands in, a
// drive or share root having none, and a link Windows cannot resolve (1920)
// is examined as itself when that shows it is no link.
[[nodiscard]] os::Result<FileFacts> examine_path(os::Os& os, PathView path,
                                                 Links links);

// The object itself, links not followed, as examine_path describes it, but
// with one query that opens no handle when the object is no reparse point.
// A reparse point (its tag needs a handle) and every failure of that query
// take examine_path's way, so errors and the open's fallbacks stay as they
// are there.
[[nodiscard]] os::Result<FileFacts> examine_object(os::Os& os, PathView path);

}  // namespace quelp
