#include "filter/keyword_search.h"

namespace quelp {

KeywordSearch::KeywordSearch(std::string_view keyword)
    : keyword_(keyword), fallback_(keyword.size(), 0) {
  std::uint32_t border = 0;
  for (std::size_t i = 1; i < keyword_.size(); ++i) {
    while (border > 0 && keyword_[i] != keyword_[border]) {
      border = fallback_[border - 1];
    }
    if (keyword_[i] == keyword_[border]) ++border;
    fallback_[i] = border;
  }
}

bool KeywordSearch::found_in(std::string_view text) const {
  if (keyword_.empty()) return true;
  if (keyword_.size() > text.size()) return false;
  std::uint32_t matched = 0;
  for (const char byte : text) {
    while (matched > 0 && byte != keyword_[matched]) {
      matched = fallback_[matched - 1];
    }
    if (byte == keyword_[matched]) ++matched;
    if (matched == keyword_.size()) return true;
  }
  return false;
}

}  // namespace quelp
