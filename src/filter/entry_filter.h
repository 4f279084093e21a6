// Which entries are hits: the folder switch, the extension, the keyword and
// the minimum size, cheapest first, with the one file-system query last.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "filter/keyword_search.h"
#include "paths/text.h"
#include "walk/walk_entry.h"

namespace quelp {

// What the filter is told of a search, decoded from the host's arguments.
struct FilterOptions {
  std::optional<std::string> ext_filter;    // UTF-8; absent when ill-formed
  std::optional<std::string> name_keyword;  // UTF-8; absent when ill-formed
  std::int32_t min_size_mib = -1;
  bool include_dirs = false;
};

// The lower bound of the size test, worked out once per search.
struct ByteThreshold {
  bool active = false;  // min_size_mib -1 switches the test off
  std::uint64_t bytes = 0;

  // Sign-extended and shifted by 20 bits, read as unsigned: every negative
  // value but -1 lies beyond any file size.
  [[nodiscard]] static ByteThreshold from_mib(std::int32_t min_size_mib);
};

// What a hit yields. Below the root it is the folder and the listed name
// as the walk gives them (views, valid until the walk's next item): the
// line writer joins them, and the path is never built apart. The root
// entry's path comes from taking it apart, so it is kept whole in
// `hit_path`. `hit_name` is the name for the line: the listed name, or the
// final component of `hit_path` (a view into it); empty when there is none
// or it holds an unpaired surrogate. `folder_id` is the entry's.
struct Hit {
  bool listed = false;
  PathView parent_dir;
  std::uint64_t folder_id = 0;
  PathView file_name;
  Path hit_path;
  PathView hit_name;
};

class EntryFilter {
 public:
  explicit EntryFilter(const FilterOptions& options);

  // Judges one entry. On a hit, fills `hit` and returns true. `hit` is
  // reused from entry to entry so that its buffer is allocated once.
  [[nodiscard]] bool judge_entry(const WalkEntry& entry, Hit& hit);

 private:
  // `extension` as extension_of_name gives it for the entry's name.
  [[nodiscard]] bool extension_matches(
      const WalkEntry& entry, const std::optional<PathView>& extension);
  // The same for a filter that is not all ASCII.
  [[nodiscard]] bool extension_matches_text(PathView extension);
  [[nodiscard]] bool keyword_matches(PathView hit_name);
  [[nodiscard]] bool size_passes(const WalkEntry& entry) const;

  bool include_dirs_;
  std::optional<std::string> ext_filter_;
  bool ext_filter_ascii_;  // then each unit of a match is one of its bytes
  ByteThreshold threshold_;
  std::optional<KeywordSearch> keyword_;  // only for a non-empty keyword
  std::string scratch_;                   // extension or name as UTF-8
};

}  // namespace quelp
