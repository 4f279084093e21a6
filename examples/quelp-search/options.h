// The command line of quelp-search: what it asks for, and its help text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelp_search {

struct Options {
  const wchar_t* root = nullptr;
  // The extension filter as handed to quelp.dll, and as the user gave it.
  std::optional<std::wstring> ext;
  std::wstring ext_given;
  const wchar_t* keyword = nullptr;
  std::int32_t min_mib = -1;
  std::int32_t csv = 0;
  std::int32_t sjis = 0;
  std::uint8_t dirs = 0;
  bool quiet = false;
  bool print = false;  // this search's lines to stdout afterwards
  bool nul = false;    // ... each ending in NUL instead of LF
  bool version = false;
  std::wstring dll;  // empty: quelp.dll beside this tool
};

enum class Parsed { kRun, kHelp, kVersion, kBadUsage };

// Reports bad usage on stderr itself.
Parsed parse(int argc, wchar_t** argv, Options& options);

// What the user most likely means by an extension: JPG, .jpg and *.jpg all
// mean jpg; * and *.* mean no filter.
std::optional<std::wstring> extension_meant(std::wstring_view given);

extern const std::wstring_view kUsage;

}  // namespace quelp_search
