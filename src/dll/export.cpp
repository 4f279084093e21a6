// The exported entry of quelp.dll: hands the host's arguments to the
// portable search over the real Windows layer.
#include <cstdint>

#include "os/windows_os.h"
#include "quelp.h"
#include "search/search.h"

// The host's UTF-16 texts are read as char16_t; on Windows both types are
// 16-bit code units.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
static_assert(alignof(wchar_t) == alignof(char16_t));

namespace {

const char16_t* as_utf16(const wchar_t* text) {
  return reinterpret_cast<const char16_t*>(text);
}

}  // namespace

extern "C" QUELP_API int32_t QUELP_CALL
search_quelp(const wchar_t* method, const wchar_t* root_dir,
             const wchar_t* ext_filter, const wchar_t* name_keyword,
             int32_t min_size_mib, int32_t csv_output, int32_t sjis_output,
             uint8_t include_dirs, const volatile int32_t* cancel_flag) {
  quelp::SearchArguments arguments;
  arguments.method = as_utf16(method);
  arguments.root_dir = as_utf16(root_dir);
  arguments.ext_filter = as_utf16(ext_filter);
  arguments.name_keyword = as_utf16(name_keyword);
  arguments.min_size_mib = min_size_mib;
  arguments.csv_output = csv_output;
  arguments.sjis_output = sjis_output;
  arguments.include_dirs = include_dirs;
  arguments.cancel_flag = cancel_flag;
  // No exception reaches a C host: search() stops every one itself.
  return quelp::search(quelp::os::windows_os(), arguments);
}
