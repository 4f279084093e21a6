// Finding a keyword inside a name in time linear in the name's length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelp {

// Knuth-Morris-Pratt over bytes: the table is built once per search, and
// each name is then scanned once, without allocating.
class KeywordSearch {
 public:
  explicit KeywordSearch(std::string_view keyword);

  // True when `text` holds the keyword as a contiguous run of bytes.
  [[nodiscard]] bool found_in(std::string_view text) const;

 private:
  std::string keyword_;
  std::vector<std::uint32_t> fallback_;  // longest proper border per prefix
};

}  // namespace quelp
