// The two path behaviours of the Windows versions our users run. Windows 11
// (build 22000 and later, Server 2025 among them) stopped reading a device
// name below a folder or after a drive as the device, NUL aside; Windows 10
// (and Server 2022, build 20348) reads con, nul.txt or com1.log as devices
// in any folder.
#pragma once

#include <cstdint>
#include <string_view>

namespace quelp::testing {

enum class WindowsVersion : std::uint8_t { windows10, windows11 };

inline constexpr WindowsVersion kWindowsVersions[] = {
    WindowsVersion::windows10, WindowsVersion::windows11};

// The build that RtlGetVersion reports from which on Windows 11's rules hold.
inline constexpr std::uint32_t kFirstWindows11Build = 22000;

[[nodiscard]] constexpr std::string_view name_of(WindowsVersion version) {
  return version == WindowsVersion::windows10 ? "Windows10" : "Windows11";
}

}  // namespace quelp::testing
