#include "walk/dir_walk.h"

#include <algorithm>

#include "os/cancel.h"
#include "os/handles.h"
#include "paths/examine.h"
#include "paths/path.h"

namespace quelp {
namespace {

// About 20 ms of records under Wine, well under a millisecond on NTFS.
constexpr std::size_t kRecordsBetweenCancelReads = 2048;

PathView record_name(const os::FindData& data) {
  const char16_t* begin = data.file_name;
  const char16_t* end = std::find(begin, begin + std::size(data.file_name), 0);
  return {begin, static_cast<std::size_t>(end - begin)};
}

// Below the root, names that begin with a dot are neither delivered nor
// entered. A name that is not well-formed UTF-16 is never hidden.
bool is_hidden_name(PathView name) {
  return !name.empty() && name.front() == u'.' && is_well_formed(name);
}

void add_record(Listing& listing, const os::FindData& data) {
  const PathView name = record_name(data);
  if (name == u"." || name == u".." || is_hidden_name(name)) return;
  listing.add_entry(name, (data.attributes & os::kAttributeDirectory) != 0,
                    is_link_record(data.attributes, data.reserved0));
}

}  // namespace

DirWalk::DirWalk(os::Os& os, ChildrenCallback children,
                 const volatile std::int32_t* cancel)
    : os_(&os), children_(std::move(children)), cancel_(cancel) {}

DirWalk DirWalk::start(os::Os& os, PathView root, ChildrenCallback children) {
  return start(os, examine_root(os, root), std::move(children));
}

DirWalk DirWalk::start(os::Os& os, WalkRoot root, ChildrenCallback children,
                       const volatile std::int32_t* cancel) {
  DirWalk walk(os, std::move(children), cancel);
  walk.prepare_root(std::move(root));
  return walk;
}

void DirWalk::prepare_root(WalkRoot root) {
  const RootSplit split = split_root(root.text);
  std::unique_ptr<Listing> list;
  if (root.error != os::kErrorSuccess) {
    list = std::make_unique<Listing>(Path{}, Path{}, 0);
    root_error_path_ = root.target_failed
                           ? path_join(split.parent_dir, split.file_name)
                           : Path(root.text);
    list->add_error(root.error);
  } else {
    const bool is_link = root.itself.is_link();
    list = std::make_unique<Listing>(Path(split.parent_dir), root.system, 0);
    list->add_entry(split.file_name,
                    (root.itself.attributes & os::kAttributeDirectory) != 0,
                    is_link);
    if (root.entered) {
      // A plain folder's entries keep the root exactly as the caller gave
      // it; a link's are named through it, under the joined path.
      root_listing_path_ = is_link
                               ? path_join(split.parent_dir, split.file_name)
                               : Path(root.text);
      root_system_path_ = std::move(root.system);
    }
  }
  root_item_ = &(*list)[0];
  if (children_) children_(std::nullopt, list->parent_dir(), *list);
  listings_.push_back(std::move(list));
}

WalkItem DirWalk::next() {
  while (!cancelled_ && !listings_.empty()) {
    Listing& top = *listings_.back();
    if (const ListingItem* item = top.take_next()) {
      WalkItem delivered = deliver(top, *item);
      if (cancelled_) break;
      return delivered;
    }
    listings_.pop_back();
  }
  listings_.clear();
  return WalkEnd{};
}

WalkItem DirWalk::deliver(const Listing& listing, const ListingItem& item) {
  const bool is_root = &item == root_item_;
  if (item.is_error()) {
    return WalkError{item.error, listing.depth(),
                     is_root ? PathView(root_error_path_) : PathView{}};
  }
  WalkEntry entry(*os_, listing.parent_dir(), listing.system_dir(),
                  item.file_name(), listing.depth(), item.is_dir(),
                  item.is_symlink());
  if (is_root) {
    if (root_listing_path_) {
      read_listing(std::move(*root_listing_path_), std::move(root_system_path_),
                   0);
      root_listing_path_.reset();
    }
  } else if (item.is_plain_folder()) {
    read_listing(path_join(listing.parent_dir(), item.file_name()),
                 path_join(listing.system_dir(), item.file_name()),
                 listing.depth());
  }
  return entry;
}

void DirWalk::read_listing(Path folder, Path system, std::uint64_t depth) {
  // Under Wine the first FindFirstFileExW of a folder reads all of it (a
  // million entries take a second), so the word is read before it too.
  if (os::cancel_requested(cancel_)) {
    cancelled_ = true;
    return;
  }
  // `system` lies inside the resolved root and needs no further form.
  path_join(system, u"*", pattern_);
  os::FindData data;
  os::FindHandle find(*os_);
  const os::Win32Error first =
      os_->find_first(pattern_.c_str(), data, find.put());
  // No match at all (an empty drive root) is an empty listing, not a failure.
  if (first != os::kErrorSuccess && first != os::kErrorFileNotFound) return;
  auto listing = std::make_unique<Listing>(std::move(folder), std::move(system),
                                           depth + 1);
  if (find.valid()) {
    for (std::size_t records = 1;; ++records) {
      if (records % kRecordsBetweenCancelReads == 0 &&
          os::cancel_requested(cancel_)) {
        cancelled_ = true;
        return;
      }
      add_record(*listing, data);
      const os::Win32Error error = os_->find_next(find.get(), data);
      if (error == os::kErrorNoMoreFiles) break;
      if (error != os::kErrorSuccess) {
        find.reset();
        listing->add_error(error);
        break;
      }
    }
  }
  if (children_) children_(depth, listing->parent_dir(), *listing);
  listings_.push_back(std::move(listing));
}

}  // namespace quelp
