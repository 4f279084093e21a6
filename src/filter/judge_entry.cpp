#include "filter/judge_entry.h"

#include "paths/path.h"

namespace quelp {
namespace {

constexpr std::uint64_t kMib = 1ULL << 20;

bool holds_unpaired_surrogate(PathView text) { return !is_well_formed(text); }

// The name of a hit for its line: the final component, or nothing.
PathView name_of(std::optional<PathView> component) {
  if (!component || holds_unpaired_surrogate(*component)) return {};
  return *component;
}

// Below the root the final component is the listed name itself, even when
// it holds a separator (Wine lists Unix names such as "back\slash"); only
// the root's name comes from taking its path apart.
std::optional<PathView> final_name(const WalkEntry& entry, PathView hit_path) {
  if (entry.depth() == 0) return final_component(hit_path);
  return hit_path.substr(hit_path.size() - entry.file_name().size());
}

void lower_ascii(std::string& text) {
  for (char& byte : text) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte + 0x20);
  }
}

}  // namespace

ByteThreshold ByteThreshold::from_mib(std::int32_t min_size_mib) {
  if (min_size_mib == -1) return ByteThreshold{};
  const std::int64_t bytes =
      static_cast<std::int64_t>(min_size_mib) * static_cast<std::int64_t>(kMib);
  return ByteThreshold{true, static_cast<std::uint64_t>(bytes)};
}

EntryFilter::EntryFilter(const SearchRequest& request)
    : request_(request),
      threshold_(ByteThreshold::from_mib(request.min_size_mib)) {
  if (request.name_keyword && !request.name_keyword->empty()) {
    keyword_.emplace(*request.name_keyword);
  }
  scratch_.reserve(512);
}

bool EntryFilter::judge_entry(const WalkEntry& entry, Hit& hit) {
  // Rejected before any path is built: no allocation for these.
  if (entry.is_plain_folder() && !request_.include_dirs) return false;
  path_join(entry.parent_dir(), entry.file_name(), hit.hit_path);
  const auto component = final_name(entry, hit.hit_path);
  if (request_.ext_filter && !extension_matches(entry, component)) {
    return false;
  }
  hit.hit_name = name_of(component);
  if (keyword_ && !keyword_matches(hit.hit_name)) return false;
  return size_passes(entry);
}

bool EntryFilter::extension_matches(const WalkEntry& entry,
                                    std::optional<PathView> component) {
  if (entry.is_plain_folder() || !component) return false;
  const auto extension = extension_of_name(*component);
  if (!extension || holds_unpaired_surrogate(*extension)) return false;
  scratch_.clear();
  append_utf8_lossy(*extension, scratch_);
  lower_ascii(scratch_);
  return scratch_ == *request_.ext_filter;
}

bool EntryFilter::keyword_matches(PathView hit_name) {
  scratch_.clear();
  append_utf8_lossy(hit_name, scratch_);
  return keyword_->found_in(scratch_);
}

bool EntryFilter::size_passes(const WalkEntry& entry) const {
  if (!threshold_.active || entry.is_plain_folder()) return true;
  const auto facts = entry.metadata();
  return facts.ok() && facts->size >= threshold_.bytes;
}

}  // namespace quelp
