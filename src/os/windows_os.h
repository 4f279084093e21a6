// The real `Os`: kernel32, shell32 and ole32, one call for one call.
#pragma once

#include "os/os.h"

namespace quelp::os {

// The process-wide forwarding layer. It holds no state, so every caller and
// every thread may share it.
Os& windows_os();

}  // namespace quelp::os
