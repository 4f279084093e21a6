// Text for the user: UTF-16 to a console, UTF-8 to a pipe or a file.
#pragma once

#include <windows.h>

#include <string_view>

namespace quelp_search {

bool is_console(HANDLE handle);

void write_text(HANDLE handle, std::wstring_view text);
// Bytes as they are to a pipe or a file; on a console they are shown as
// text decoded from the given code page. False when the write failed.
[[nodiscard]] bool write_bytes(HANDLE handle, std::string_view bytes,
                               UINT code_page);

void out(std::wstring_view text);
void err(std::wstring_view text);

}  // namespace quelp_search
