// Why a ROOT that quelp.dll refused (-1) is no folder, in the user's words.
#pragma once

#include <string>

namespace quelp_search {

// "C:\x does not exist", "C:\x is a file, not a folder", "C:\x: access
// denied", ...; the library says only -1, so the tool looks itself.
std::wstring why_no_folder(const std::wstring& root);

}  // namespace quelp_search
