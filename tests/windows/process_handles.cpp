#include "windows/process_handles.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace quelp::wintest {

std::size_t process_handles() {
  using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  struct Entry {
    USHORT process_id;
    USHORT back_trace_index;
    UCHAR object_type;
    UCHAR attributes;
    USHORT value;
    PVOID object;
    ULONG access;
  };
  struct Table {
    ULONG count;
    Entry entries[1];
  };
  static const auto query =
      reinterpret_cast<Query>(reinterpret_cast<void (*)()>(GetProcAddress(
          GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return 0;
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(16 /* SystemHandleInformation */, buffer.data(),
                              static_cast<ULONG>(buffer.size()), &needed);
    if (status == static_cast<LONG>(0xC0000004)) {  // length mismatch
      buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed));
      continue;
    }
    if (status != 0) return 0;
    break;
  }
  const auto* table = reinterpret_cast<const Table*>(buffer.data());
  const auto self = static_cast<USHORT>(GetCurrentProcessId());
  std::size_t handles = 0;
  for (ULONG i = 0; i < table->count; ++i) {
    handles += table->entries[i].process_id == self ? 1 : 0;
  }
  return handles;
}

}  // namespace quelp::wintest
