#include "search/search.h"

#include <limits>
#include <new>
#include <optional>

#include "filter/entry_filter.h"
#include "os/cancel.h"
#include "results/results_writer.h"
#include "search/search_request.h"
#include "search/status.h"
#include "search/user_folders.h"
#include "walk/dir_walk.h"
#include "walk/walk_policy.h"

namespace quelp {
namespace {

struct LoopOutcome {
  std::int32_t hits = 0;
  bool write_failed = false;
};

LoopOutcome run_loop(DirWalk& walk, EntryFilter& filter, ResultsWriter& writer,
                     const volatile std::int32_t* cancel_flag) {
  LoopOutcome outcome;
  Hit hit;
  for (;;) {
    const WalkItem item = walk.next();
    if (std::holds_alternative<WalkEnd>(item)) break;
    const auto* entry = std::get_if<WalkEntry>(&item);
    if (entry == nullptr) continue;  // error items are skipped
    if (os::cancel_requested(cancel_flag)) break;
    if (!filter.judge_entry(*entry, hit)) continue;
    const bool written =
        hit.listed ? writer.write_listed_hit(hit.hit_name, hit.parent_dir,
                                             hit.file_name, hit.folder_id)
                   : writer.write_hit(hit.hit_name, hit.hit_path);
    if (!written) {
      outcome.write_failed = true;
      break;
    }
    // A count past the largest status stays there rather than wrapping.
    if (outcome.hits < std::numeric_limits<std::int32_t>::max()) ++outcome.hits;
  }
  return outcome;
}

std::int32_t run_search(os::Os& os, const SearchArguments& arguments) {
  if (!is_method_name(arguments.method)) return status::kBadMethod;
  if (arguments.root_dir == nullptr) return status::kBadRoot;
  const SearchRequest request = decode_request(arguments);
  // Resolved and examined once: the walk starts from this very examination
  // and makes every later system call inside the tree it resolved.
  WalkRoot root = examine_root(os, request.root_dir);
  if (!root.is_searchable()) return status::kBadRoot;

  const auto folders = lookup_user_folders(os);
  if (!folders) return status::kNoProfile;
  if (!folders->desktop()) return status::kNoDesktop;
  const Path results = results_path(*folders->desktop(), request.format);
  auto writer = ResultsWriter::open(os, results, request.format);
  if (!writer) return status::kOpenFailed;

  std::optional<DirWalk> walk = DirWalk::start(
      os, std::move(root), kSearchWalkPolicy, request.cancel_flag);
  EntryFilter filter(request.filter);
  const LoopOutcome outcome =
      run_loop(*walk, filter, *writer, request.cancel_flag);
  walk.reset();
  if (outcome.write_failed) return status::kWriteFailed;
  const bool written = writer->finish();
  if (!written) return status::kFinishFailed;
  return outcome.hits;
}

}  // namespace

std::int32_t search(os::Os& os, const SearchArguments& arguments) noexcept {
  // Containers report exhausted memory by throwing; it must not reach the
  // host. Unwinding releases every handle and buffer the search holds.
  try {
    return run_search(os, arguments);
  } catch (...) {
    return status::kOutOfMemory;
  }
}

}  // namespace quelp
