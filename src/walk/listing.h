// One folder's listing as the walk holds it: the shared parent path, the
// names in a few large blocks, and a small record per item. A listing is
// filled whole before any item is handed out, and items never move after,
// so the views that entries hand out stay valid while the listing lives.
// The walk keeps one listing per depth and refills it for the next folder
// there, so that most folders reuse the storage of the one before.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/os.h"
#include "paths/text.h"

namespace quelp {

struct ListingItem {
  enum Flags : std::uint8_t {
    kDir = 1,      // FILE_ATTRIBUTE_DIRECTORY
    kSymlink = 2,  // a name-surrogate reparse point
    kError = 4,    // an error item; `error` holds its code
  };
  const char16_t* name = nullptr;
  // An entry has a name, an error item a code: one field serves both, so
  // that an item takes 16 bytes and a listing's blocks hold a power of two.
  union {
    std::uint32_t name_length = 0;
    os::Win32Error error;
  };
  std::uint8_t flags = 0;

  [[nodiscard]] PathView file_name() const {
    return is_error() ? PathView{} : PathView{name, name_length};
  }
  [[nodiscard]] bool is_error() const { return (flags & kError) != 0; }
  [[nodiscard]] bool is_dir() const { return (flags & kDir) != 0; }
  [[nodiscard]] bool is_symlink() const { return (flags & kSymlink) != 0; }
  [[nodiscard]] bool is_plain_folder() const {
    return is_dir() && !is_symlink();
  }
};

class Listing {
 public:
  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // Empties the listing for another folder at `depth`, keeping the storage
  // of a listing of ordinary size; the two paths are the caller's to set.
  // `id` names this filling apart from every other of the walk.
  void reset(std::uint64_t depth, std::uint64_t id);

  // The folder the items were listed from, shared by all of them.
  [[nodiscard]] const Path& parent_dir() const { return parent_dir_; }
  [[nodiscard]] Path& parent_dir() { return parent_dir_; }
  // The same folder in its form, inside the resolved root; for
  // the root list, the root itself.
  [[nodiscard]] const Path& form_dir() const { return form_dir_; }
  [[nodiscard]] Path& form_dir() { return form_dir_; }
  // The depth of the items (the folder's depth + 1; 0 for the root list).
  [[nodiscard]] std::uint64_t depth() const { return depth_; }
  [[nodiscard]] std::uint64_t id() const { return id_; }

  void add_entry(PathView name, bool is_dir, bool is_symlink);
  void add_error(os::Win32Error error);

  [[nodiscard]] std::size_t size() const { return items_.size(); }
  [[nodiscard]] const ListingItem& operator[](std::size_t i) const {
    return items_[i];
  }
  // The next item, or null when the listing is used up.
  [[nodiscard]] const ListingItem* take_next();

 private:
  const char16_t* store_name(PathView name);

  struct NameBlock {
    std::unique_ptr<char16_t[]> units;
    std::size_t size;
  };

  Path parent_dir_;
  Path form_dir_;
  std::uint64_t depth_ = 0;
  std::uint64_t id_ = 0;
  std::vector<ListingItem> items_;
  std::vector<NameBlock> name_blocks_;
  std::size_t blocks_used_ = 0;
  char16_t* block_cursor_ = nullptr;
  std::size_t block_free_ = 0;
  std::size_t position_ = 0;
};

}  // namespace quelp
