#include "walk/listing.h"

#include <algorithm>

namespace quelp {
namespace {

// Blocks grow to this many units, so a listing wastes at most the end of
// one block, and a large listing never copies its names to grow.
constexpr std::size_t kFirstBlockUnits = 256;
constexpr std::size_t kMaxBlockUnits = 8192;

// What a refilled listing keeps of a large one before: enough for a folder
// of a few thousand entries, so that one huge folder does not stay held.
constexpr std::size_t kKeptItems = 4096;
constexpr std::size_t kKeptBlocks = 8;

}  // namespace

void Listing::reset(std::uint64_t depth, std::uint64_t id) {
  depth_ = depth;
  id_ = id;
  position_ = 0;
  items_.clear();
  if (items_.capacity() > kKeptItems) std::vector<ListingItem>().swap(items_);
  if (name_blocks_.size() > kKeptBlocks) name_blocks_.resize(kKeptBlocks);
  blocks_used_ = 0;
  block_cursor_ = nullptr;
  block_free_ = 0;
}

const char16_t* Listing::store_name(PathView name) {
  while (name.size() > block_free_) {
    if (blocks_used_ == name_blocks_.size()) {
      const std::size_t grown =
          blocks_used_ == 0
              ? kFirstBlockUnits
              : std::min(name_blocks_.back().size * 2, kMaxBlockUnits);
      const std::size_t units = std::max(grown, name.size());
      name_blocks_.push_back(
          {std::make_unique_for_overwrite<char16_t[]>(units), units});
    }
    // A kept block too small for this name is passed over, like the end of
    // a full one.
    NameBlock& block = name_blocks_[blocks_used_++];
    block_cursor_ = block.units.get();
    block_free_ = block.size;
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
