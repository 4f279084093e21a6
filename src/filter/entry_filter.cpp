#include "filter/entry_filter.h"

#include <algorithm>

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

// A final component that may be absent has no extension then.
std::optional<PathView> extension_of(std::optional<PathView> component) {
  if (!component) return std::nullopt;
  return extension_of_name(*component);
}

[[nodiscard]] char16_t lower_ascii_unit(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20)
                                      : unit;
}

// The lower-cased extension against the filter, unit for byte, when the
// extension is ASCII (then its UTF-8 form is the same bytes); nothing when
// it is not, and the caller converts.
std::optional<bool> ascii_extension_equals(PathView extension,
                                           std::string_view filter) {
  if (extension.size() != filter.size()) {
    for (const char16_t unit : extension) {
      if (unit >= 0x80) return std::nullopt;
    }
    return false;  // an ASCII extension has as many bytes as units
  }
  bool equal = true;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char16_t unit = extension[i];
    if (unit >= 0x80) return std::nullopt;
    unit = lower_ascii_unit(unit);
    equal = equal && unit == static_cast<unsigned char>(filter[i]);
  }
  return equal;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char byte) {
    return static_cast<unsigned char>(byte) < 0x80;
  });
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

EntryFilter::EntryFilter(const FilterOptions& options)
    : include_dirs_(options.include_dirs),
      ext_filter_(options.ext_filter),
      ext_filter_ascii_(ext_filter_ && is_ascii(*ext_filter_)),
      threshold_(ByteThreshold::from_mib(options.min_size_mib)) {
  if (options.name_keyword && !options.name_keyword->empty()) {
    keyword_.emplace(*options.name_keyword);
  }
  scratch_.reserve(512);
}

bool EntryFilter::judge_entry(const WalkEntry& entry, Hit& hit) {
  // Rejected before any path is built: no allocation for these.
  if (entry.is_plain_folder() && !include_dirs_) return false;
  // Below the root the final component is the listed name itself, even when
  // it holds a separator (Wine lists Unix names such as "back\slash"): it
  // is tested as it stands, and no path is joined here at all; the line
  // writer joins folder and name as it encodes them. Only the root's name
  // comes from taking its path apart.
  hit.listed = entry.depth() != 0;
  std::optional<PathView> component;
  if (hit.listed) {
    component = entry.file_name();
  } else {
    path_join(entry.parent_dir(), entry.file_name(), hit.hit_path);
    component = final_component(hit.hit_path);
  }
  if (ext_filter_ && !extension_matches(entry, extension_of(component))) {
    return false;
  }
  hit.hit_name = name_of(component);
  if (keyword_ && !keyword_matches(hit.hit_name)) return false;
  if (!size_passes(entry)) return false;
  if (hit.listed) {
    hit.parent_dir = entry.parent_dir();
    hit.folder_id = entry.folder_id();
    hit.file_name = entry.file_name();
  }
  return true;
}

bool EntryFilter::extension_matches(const WalkEntry& entry,
                                    const std::optional<PathView>& extension) {
  if (entry.is_plain_folder() || !extension) return false;
  if (ext_filter_ascii_) {
    // Only an ASCII extension can be the same bytes as an ASCII filter: any
    // other unit gives bytes of 0x80 and up in UTF-8. So the units are the
    // bytes, and the first that differs decides.
    const std::string_view filter = *ext_filter_;
    if (extension->size() != filter.size()) return false;
    for (std::size_t i = 0; i < filter.size(); ++i) {
      if (lower_ascii_unit((*extension)[i]) !=
          static_cast<unsigned char>(filter[i])) {
        return false;
      }
    }
    return true;
  }
  return extension_matches_text(*extension);
}

bool EntryFilter::extension_matches_text(PathView extension) {
  if (const auto equal = ascii_extension_equals(extension, *ext_filter_)) {
    return *equal;
  }
  if (holds_unpaired_surrogate(extension)) return false;
  scratch_.clear();
  append_utf8_lossy(extension, scratch_);
  lower_ascii(scratch_);
  return scratch_ == *ext_filter_;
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
