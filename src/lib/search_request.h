// The decoded arguments of one search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/search.h"
#include "paths/text.h"

namespace quelp {

struct SearchRequest {
  Path root_dir;                            // unit for unit as passed
  std::optional<std::string> ext_filter;    // UTF-8; absent when ill-formed
  std::optional<std::string> name_keyword;  // UTF-8; absent when ill-formed
  std::int32_t min_size_mib = -1;
  std::int32_t csv_output = 0;
  std::int32_t sjis_output = 0;
  bool include_dirs = false;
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
