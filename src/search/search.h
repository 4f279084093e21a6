// The portable search entry: everything search_quelp does, over any `Os`.
#pragma once

#include <cstdint>

#include "os/os.h"

namespace quelp {

struct SearchArguments {
  const char16_t* method = nullptr;
  const char16_t* root_dir = nullptr;
  const char16_t* ext_filter = nullptr;
  const char16_t* name_keyword = nullptr;
  std::int32_t min_size_mib = -1;
  std::int32_t csv_output = 0;
  std::int32_t sjis_output = 0;
  std::uint8_t include_dirs = 0;
  const volatile std::int32_t* cancel_flag = nullptr;
};

// Runs one search and returns the hit count or a negative status of
// quelp.h. This is where exceptions stop, for the whole library: exhausted
// memory (the only thing that throws below) becomes
// QUELP_STATUS_OUT_OF_MEMORY, and nothing leaves this function.
std::int32_t search(os::Os& os, const SearchArguments& arguments) noexcept;

}  // namespace quelp
