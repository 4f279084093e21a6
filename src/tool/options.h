// The command line of quelp-search: what it asks for, and its help text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelp_search {

// One extension filter: as handed to quelp.dll (none: no filter), and as the
// user wrote it.
struct ExtFilter {
  std::optional<std::wstring> ext;
  std::wstring given;
};

struct Options {
  const wchar_t* root = nullptr;
  // quelp.dll takes one extension a call: one search for each, in the order
  // given; empty when no -e was given (one search, no filter).
  std::vector<ExtFilter> exts;
  const wchar_t* keyword = nullptr;
  std::int32_t min_mib = -1;
  std::int32_t csv = 0;
  std::int32_t sjis = 0;
  std::uint8_t dirs = 0;
  bool quiet = false;
  bool cancel_on_eof = false;  // stdin at its end sets the cancel word
  bool print = false;          // this search's lines to stdout as they come
  bool paths = false;          // ... the path alone of each
  bool nul = false;            // ... each ending in NUL instead of LF
  bool version = false;
  std::wstring dll;  // empty: quelp.dll beside this tool
};

enum class Parsed { kRun, kHelp, kVersion, kBadUsage };

// Reports bad usage on stderr itself.
Parsed parse(int argc, wchar_t** argv, Options& options);

// What the user most likely means by an extension: JPG, .jpg and *.jpg all
// mean jpg; * and *.* mean no filter.
std::optional<std::wstring> extension_meant(std::wstring_view given);

// The --help text.
std::wstring usage();

}  // namespace quelp_search
