// The number of handles the calling process holds, for tests that check that
// a search leaves none behind.
#pragma once

#include <cstddef>

namespace quelp::wintest {

// Handles of this process as the system's handle table lists them
// (GetProcessHandleCount gives 0 under Wine); 0 when the table is unreadable.
std::size_t process_handles();

}  // namespace quelp::wintest
