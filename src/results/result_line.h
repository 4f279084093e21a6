// The bytes of one result line: name, separator, full path, LF. Nothing is
// quoted or escaped, in either file; only a CR or LF inside the name or path
// becomes U+FFFD, like an unpaired surrogate, so that each hit is one line.
#pragma once

#include <string>

#include "paths/text.h"

namespace quelp {

// Replaces `out` with the UTF-8 line; unpaired surrogates, CRs and LFs of
// the name and path become U+FFFD.
void build_utf8_line(PathView name, char separator, PathView path,
                     std::string& out);

// Replaces `out` with the line when its name and path are all ASCII without
// CR or LF, so that the line is both its UTF-8 and its Shift_JIS form;
// false (and `out` unspecified) otherwise.
[[nodiscard]] bool build_ascii_line(PathView name, char separator,
                                    PathView path, std::string& out);

// Replaces `out` with the Shift_JIS line; false when a character of it has
// no Shift_JIS form, a CR or LF of the name or path included (it stands for
// U+FFFD): such a line is not written.
[[nodiscard]] bool build_shift_jis_line(PathView name, char separator,
                                        PathView path, std::string& out);

}  // namespace quelp
