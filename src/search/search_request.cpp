#include "search/search_request.h"

#include <string_view>

#include "quelp.h"

namespace quelp {
namespace {

// The header spells the name as a wide literal; the same characters here.
constexpr std::u16string_view kMethodName = u"quelp-search-method";

constexpr bool matches_header(std::u16string_view name) {
  constexpr std::wstring_view header = QUELP_METHOD_NAME;
  if (header.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (static_cast<char16_t>(header[i]) != name[i]) return false;
  }
  return true;
}
static_assert(kMethodName.size() == 19 && matches_header(kMethodName));

}  // namespace

bool is_method_name(const char16_t* method) {
  if (method == nullptr) return false;
  // The name is ASCII, so text that is not well-formed UTF-16 can never
  // equal it: comparing units is the strict decode and the comparison.
  std::size_t i = 0;
  for (; i < kMethodName.size(); ++i) {
    if (method[i] != kMethodName[i]) return false;
  }
  return method[i] == 0;
}

std::optional<std::string> decode_filter(const char16_t* text) {
  if (text == nullptr) return std::nullopt;
  std::string utf8;
  if (!decode_strict(PathView(text, terminated_length(text)), utf8)) {
    return std::nullopt;
  }
  return utf8;
}

SearchRequest decode_request(const SearchArguments& arguments) {
  SearchRequest request;
  request.root_dir.assign(arguments.root_dir,
                          terminated_length(arguments.root_dir));
  request.filter.ext_filter = decode_filter(arguments.ext_filter);
  request.filter.name_keyword = decode_filter(arguments.name_keyword);
  request.filter.min_size_mib = arguments.min_size_mib;
  request.filter.include_dirs = (arguments.include_dirs & 1) != 0;
  request.format = results_format(arguments.csv_output, arguments.sjis_output);
  request.cancel_flag = arguments.cancel_flag;
  return request;
}

}  // namespace quelp
