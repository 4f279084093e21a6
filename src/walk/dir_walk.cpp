#include "walk/dir_walk.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "os/cancel.h"
#include "os/compiler.h"
#include "os/handles.h"
#include "paths/path.h"
#include "walk/examine.h"

namespace quelp {
namespace {

// About 20 ms of records under Wine, well under a millisecond on NTFS.
constexpr std::size_t kRecordsBetweenCancelReads = 2048;

// The name ends at its first 0 unit, or fills the array. Every record
// passes here, so the 0 is sought eight units at a time: the array holds
// whole blocks, the last one overlapping the one before it.
PathView record_name(const os::FindData& data) {
  const char16_t* begin = data.file_name;
  constexpr std::size_t kUnits =
      sizeof(os::FindData::file_name) / sizeof(char16_t);
#if QUELP_HAVE_SSE2
  constexpr std::size_t kBlock = 8;
  static_assert(kUnits >= kBlock);
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t at = 0;; at += kBlock) {
    if (at > kUnits - kBlock) at = kUnits - kBlock;
    const __m128i block =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(block, zero));
    if (mask != 0) {
      return {begin, at + static_cast<std::size_t>(
                              std::countr_zero(static_cast<unsigned>(mask))) /
                              2};
    }
    if (at == kUnits - kBlock) return {begin, kUnits};
  }
#else
  const char16_t* end = std::find(begin, begin + kUnits, 0);
  return {begin, static_cast<std::size_t>(end - begin)};
#endif
}

void add_record(Listing& listing, const os::FindData& data,
                const WalkPolicy& policy) {
  const PathView name = record_name(data);
  if (name == u"." || name == u"..") return;
  const bool is_dir = (data.attributes & os::kAttributeDirectory) != 0;
  const bool is_symlink = is_symlink_record(data.attributes, data.reparse_tag);
  if (!policy.keeps_child(name, is_dir && !is_symlink)) return;
  listing.add_entry(name, is_dir, is_symlink);
}

}  // namespace

DirWalk::DirWalk(os::Os& os, WalkPolicy policy,
                 const volatile std::int32_t* cancel)
    : os_(&os), policy_(policy), cancel_(cancel) {}

DirWalk DirWalk::start(os::Os& os, WalkRoot root, WalkPolicy policy,
                       const volatile std::int32_t* cancel) {
  DirWalk walk(os, policy, cancel);
  walk.prepare_root(std::move(root));
  return walk;
}

void DirWalk::prepare_root(WalkRoot root) {
  const RootSplit split = split_root(root.text);
  if (root.error != os::kErrorSuccess) {
    Listing& list = open_listing(0);
    // The error item's path is the list's own.
    if (root.target_failed) {
      path_join(split.parent_dir, split.file_name, list.parent_dir());
    } else {
      list.parent_dir().assign(root.text);
    }
    list.add_error(root.error);
    root_item_ = &list[0];
    return;
  }
  const bool is_symlink = root.itself.is_symlink();
  const bool is_dir = (root.itself.attributes & os::kAttributeDirectory) != 0;
  // A pruned root leaves the walk at its end from the first pull.
  if (!policy_.keeps_root(split.file_name, is_dir && !is_symlink)) return;
  Listing& list = open_listing(0);
  list.parent_dir().assign(split.parent_dir);
  list.form_dir() = root.form;
  list.add_entry(split.file_name, is_dir, is_symlink);
  if (root.entered) {
    // A plain folder's entries keep the root exactly as the caller gave
    // it; a link's are named through it, under the joined path.
    root_listing_path_ = is_symlink
                             ? path_join(split.parent_dir, split.file_name)
                             : Path(root.text);
    root_form_ = std::move(root.form);
  }
  root_item_ = &list[0];
}

Listing& DirWalk::open_listing(std::uint64_t depth) {
  if (open_ == listings_.size()) {
    listings_.push_back(std::make_unique<Listing>());
  }
  Listing& listing = *listings_[open_++];
  listing.reset(depth, ++fillings_);
  return listing;
}

WalkItem DirWalk::next() {
  while (!cancelled_ && open_ != 0) {
    Listing& top = *listings_[open_ - 1];
    if (const ListingItem* item = top.take_next()) {
      if (item->is_error()) {
        return WalkError{item->error, top.depth(), top.parent_dir()};
      }
      enter(top, *item);
      if (cancelled_) break;
      // Made in its place: an entry copied into the item after its fields
      // were stored one by one is read back in wider loads than they were
      // stored in, which stalls each pull.
      return WalkItem(std::in_place_type<WalkEntry>, *os_, top.parent_dir(),
                      top.form_dir(), item->file_name(), top.depth(),
                      item->is_dir(), item->is_symlink(), top.id());
    }
    --open_;
  }
  open_ = 0;
  listings_.clear();
  return WalkEnd{};
}

void DirWalk::enter(const Listing& listing, const ListingItem& item) {
  if (&item == root_item_) {
    if (root_listing_path_) {
      Listing& child = open_listing(1);
      child.parent_dir() = std::move(*root_listing_path_);
      child.form_dir() = std::move(root_form_);
      root_listing_path_.reset();
      read_listing(child);
    }
  } else if (item.is_plain_folder()) {
    // The paths are joined into the child's own, kept from the folder
    // before it at that depth.
    Listing& child = open_listing(listing.depth() + 1);
    path_join(listing.parent_dir(), item.file_name(), child.parent_dir());
    path_join(listing.form_dir(), item.file_name(), child.form_dir());
    read_listing(child);
  }
}

void DirWalk::read_listing(Listing& listing) {
  // Under Wine the first FindFirstFileExW of a folder reads all of it (a
  // million entries take a second), so the word is read before it too.
  if (os::cancel_requested(cancel_)) {
    cancelled_ = true;
    --open_;
    return;
  }
  // The folder's form lies inside the resolved root and needs no more work.
  path_join(listing.form_dir(), u"*", pattern_);
  // Each record is read only once the next one is fetched: read right after
  // the system's copy, its name would wait on the copy's stores in flight.
  os::FindData records_in_turn[2];
  os::FindData* data = &records_in_turn[0];
  os::FindData* ahead = &records_in_turn[1];
  os::FindHandle find(*os_);
  const os::Win32Error first =
      os_->find_first(pattern_.c_str(), *data, find.put());
  // No match at all (an empty drive root) is an empty listing, not a failure;
  // a listing that cannot start is one error item, as one that breaks off.
  if (first != os::kErrorSuccess && first != os::kErrorFileNotFound) {
    listing.add_error(first);
    return;
  }
  if (!find.valid()) return;
  for (std::size_t records = 1;; ++records) {
    if (records % kRecordsBetweenCancelReads == 0 &&
        os::cancel_requested(cancel_)) {
      cancelled_ = true;
      --open_;
      return;
    }
    const os::Win32Error error = os_->find_next(find.get(), *ahead);
    add_record(listing, *data, policy_);
    std::swap(data, ahead);
    if (error == os::kErrorNoMoreFiles) break;
    if (error != os::kErrorSuccess) {
      find.reset();
      listing.add_error(error);
      break;
    }
  }
}

}  // namespace quelp
