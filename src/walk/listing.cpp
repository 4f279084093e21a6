#include "walk/listing.h"

#include <algorithm>

namespace quelp {
namespace {

// Blocks grow to this many units, so a listing wastes at most the end of
// one block, and a large listing never copies its names to grow.
constexpr std::size_t kMaxBlockUnits = 8192;

}  // namespace

const char16_t* Listing::store_name(PathView name) {
  if (name.size() > block_free_) {
    const std::size_t units = std::max(next_block_units_, name.size());
    name_blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(units));
    block_cursor_ = name_blocks_.back().get();
    block_free_ = units;
    next_block_units_ = std::min(next_block_units_ * 2, kMaxBlockUnits);
  }
  char16_t* slot = block_cursor_;
  std::copy(name.begin(), name.end(), slot);
  block_cursor_ += name.size();
  block_free_ -= name.size();
  return slot;
}

void Listing::add_entry(PathView name, bool is_dir, bool is_symlink) {
  ListingItem item;
  item.name = store_name(name);
  item.name_length = static_cast<std::uint32_t>(name.size());
  item.flags =
      static_cast<std::uint8_t>((is_dir ? ListingItem::kDir : 0) |
                                (is_symlink ? ListingItem::kSymlink : 0));
  items_.push_back(item);
}

void Listing::add_error(os::Win32Error error) {
  ListingItem item;
  item.error = error;
  item.flags = ListingItem::kError;
  items_.push_back(item);
}

const ListingItem* Listing::take_next() {
  return position_ < items_.size() ? &items_[position_++] : nullptr;
}

}  // namespace quelp
