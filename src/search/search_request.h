// The decoded arguments of one search: each part as the part of the search
// that reads it needs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "filter/entry_filter.h"
#include "paths/text.h"
#include "results/results_format.h"
#include "search/search.h"

namespace quelp {

struct SearchRequest {
  Path root_dir;  // unit for unit as passed
  FilterOptions filter;
  ResultsFormat format;
  const volatile std::int32_t* cancel_flag = nullptr;
};

// True when `method` is exactly the method name hosts must pass.
[[nodiscard]] bool is_method_name(const char16_t* method);

// An optional filter text: absent for a null pointer or text that is not
// well-formed UTF-16, otherwise its UTF-8 form (possibly empty).
[[nodiscard]] std::optional<std::string> decode_filter(const char16_t* text);

// Everything but the root check: the root is taken as it stands.
[[nodiscard]] SearchRequest decode_request(const SearchArguments& arguments);

}  // namespace quelp
