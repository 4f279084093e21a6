#include "walk/dir_walk.h"

#include <algorithm>

#include "os/handles.h"
#include "paths/examine.h"
#include "paths/path.h"
#include "paths/windows_form.h"

namespace quelp {
namespace {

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

DirWalk::DirWalk(os::Os& os, ChildrenCallback children)
    : os_(&os), children_(std::move(children)) {}

DirWalk DirWalk::start(os::Os& os, PathView root, ChildrenCallback children) {
  DirWalk walk(os, std::move(children));
  walk.prepare_root(root);
  return walk;
}

void DirWalk::prepare_root(PathView root) {
  const auto facts = examine_path(*os_, root, Links::not_followed);
  std::unique_ptr<Listing> list;
  if (!facts.ok()) {
    list = std::make_unique<Listing>(Path{}, 0);
    root_error_path_.assign(root);
    list->add_error(facts.error());
  } else {
    const RootSplit split = split_root(root);
    list = std::make_unique<Listing>(Path(split.parent_dir), 0);
    const bool is_dir = (facts->attributes & os::kAttributeDirectory) != 0;
    if (!facts->is_link()) {
      list->add_entry(split.file_name, is_dir, false);
      // A plain folder is listed from the root exactly as the caller gave it.
      if (is_dir) root_listing_path_.emplace(root);
    } else {
      // A link root is entered through its target, under the joined path.
      Path joined = path_join(split.parent_dir, split.file_name);
      const auto target = examine_path(*os_, joined, Links::follow);
      if (!target.ok()) {
        root_error_path_ = std::move(joined);
        list->add_error(target.error());
      } else {
        list->add_entry(split.file_name, is_dir, true);
        if (target->is_folder()) root_listing_path_ = std::move(joined);
      }
    }
  }
  root_item_ = &(*list)[0];
  if (children_) children_(std::nullopt, list->parent_dir(), *list);
  listings_.push_back(std::move(list));
}

WalkItem DirWalk::next() {
  while (!listings_.empty()) {
    Listing& top = *listings_.back();
    if (const ListingItem* item = top.take_next()) return deliver(top, *item);
    listings_.pop_back();
  }
  return WalkEnd{};
}

WalkItem DirWalk::deliver(const Listing& listing, const ListingItem& item) {
  const bool is_root = &item == root_item_;
  if (item.is_error()) {
    return WalkError{item.error, listing.depth(),
                     is_root ? PathView(root_error_path_) : PathView{}};
  }
  WalkEntry entry(*os_, listing.parent_dir(), item.file_name(), listing.depth(),
                  item.is_dir(), item.is_symlink());
  if (is_root) {
    if (root_listing_path_) {
      read_listing(std::move(*root_listing_path_), 0);
      root_listing_path_.reset();
    }
  } else if (item.is_plain_folder()) {
    read_listing(path_join(listing.parent_dir(), item.file_name()),
                 listing.depth());
  }
  return entry;
}

void DirWalk::read_listing(Path folder, std::uint64_t depth) {
  path_join(folder, u"*", pattern_);
  if (windows_form(*os_, pattern_, pattern_form_) != os::kErrorSuccess) return;
  os::FindData data;
  os::RawHandle raw;
  const os::Win32Error first =
      os_->find_first(pattern_form_.c_str(), data, raw);
  // No match at all (an empty drive root) is an empty listing, not a failure.
  if (first != os::kErrorSuccess && first != os::kErrorFileNotFound) return;
  // Owned before anything can throw.
  os::FindHandle find;
  if (first == os::kErrorSuccess) find = os::FindHandle(*os_, raw);
  auto listing = std::make_unique<Listing>(std::move(folder), depth + 1);
  if (find.valid()) {
    for (;;) {
      add_record(*listing, data);
      const os::Win32Error error = os_->find_next(raw, data);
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
