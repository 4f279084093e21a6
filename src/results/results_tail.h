// Whether the results file ends inside a line, as a writer killed in the
// middle of a write leaves it.
#pragma once

#include "os/os.h"

namespace quelp {

// True when the last byte of the file is known and is no LF, unless the file
// ends in a UTF-8 byte-order mark that starts a line (a file that holds
// nothing else, as editors and Excel make them): that counts as the start
// of a line. The size comes from `file`, the append-only handle; the bytes
// through `reader`, a second handle of the file that may read (the
// guard's).
// Whatever cannot be read (the size, the byte, a reader that could not be
// opened) counts as false, so that no call fails for it: the lines then
// follow as they would have without the test.
[[nodiscard]] bool ends_mid_line(os::Os& os, os::RawHandle file,
                                 os::RawHandle reader);

}  // namespace quelp
