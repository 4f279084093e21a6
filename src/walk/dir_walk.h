// The serial, lazy depth-first walk over one root. Each pull reads at most
// one folder listing, in one pass, and closes its handle before returning,
// so between pulls the walk holds memory only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "os/os.h"
#include "paths/text.h"
#include "walk/listing.h"
#include "walk/walk_entry.h"
#include "walk/walk_policy.h"
#include "walk/walk_root.h"

namespace quelp {

class DirWalk {
 public:
  // Prepares the root list of a root that the caller examined already
  // (examine_root); reads no listing. A listing is long to read (a million
  // entries take seconds under Wine), so the walk reads `cancel` before
  // each listing and every few thousand records too; once it holds 1, the
  // listing is dropped and the walk is at its end.
  [[nodiscard]] static DirWalk start(
      os::Os& os, WalkRoot root, WalkPolicy policy,
      const volatile std::int32_t* cancel = nullptr);

  DirWalk(DirWalk&&) noexcept = default;
  DirWalk& operator=(DirWalk&&) noexcept = default;

  // The next item in pre-order, or WalkEnd (then again on every call).
  [[nodiscard]] WalkItem next();

 private:
  DirWalk(os::Os& os, WalkPolicy policy, const volatile std::int32_t* cancel);

  void prepare_root(WalkRoot root);
  // The listing above the open ones, emptied for a folder at `depth`.
  Listing& open_listing(std::uint64_t depth);
  // Fills the top listing, whose paths are set; closes it when cancelled.
  void read_listing(Listing& listing);
  // Opens and reads the listing of `item` when the walk enters it.
  void enter(const Listing& listing, const ListingItem& item);

  os::Os* os_;
  WalkPolicy policy_;
  const volatile std::int32_t* cancel_;
  bool cancelled_ = false;
  // One listing per depth, the bottom `open_` of them in use; the others
  // wait with their storage for the next folder at their depth.
  std::vector<std::unique_ptr<Listing>> listings_;
  std::size_t open_ = 0;
  // The listings filled so far: each filling's id, from 1.
  std::uint64_t fillings_ = 0;
  // The root list is the bottom listing; these say how it is entered.
  const ListingItem* root_item_ = nullptr;
  std::optional<Path> root_listing_path_;
  Path root_form_;
  // Reused for every listing's search pattern.
  Path pattern_;
};

}  // namespace quelp
