// Links, junctions and what the platform under the tests can make: Windows
// makes them all, Wine says it made a symbolic link and made nothing, and
// refuses junctions.
#pragma once

#include <string>

namespace quelp::wintest {

// Running under Wine (ntdll exports wine_get_version).
bool under_wine();

// The major version of the Wine under the tests (8 for Debian 12's, 10 for
// Debian 13's); 0 on Windows.
unsigned wine_major();

// The build number RtlGetVersion reports (GetVersionEx's may be shimmed):
// 20348 on Server 2022, 22000 and later on Windows 11, 26100 on Server 2025.
unsigned windows_build();

// Under Wine, the Unix user is root: nothing is denied to it, so a denial
// cannot be shown. Known by reading /etc/shadow, which only root may.
bool wine_runs_as_root();

// CreateSymbolicLinkW with SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
// true only when a link is really there afterwards.
bool make_symlink(const std::wstring& link, const std::wstring& target,
                  bool is_dir);

// A junction (mount point) at `link`, a new folder, to the absolute folder
// `target`, through FSCTL_SET_REPARSE_POINT; true only when it is there.
bool make_junction(const std::wstring& link, const std::wstring& target);

// The path's own attributes carry FILE_ATTRIBUTE_REPARSE_POINT.
bool is_reparse_point(const std::wstring& path);

}  // namespace quelp::wintest
