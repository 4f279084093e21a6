// One table of what the seam's calls yield on Windows, run against every
// layer that stands in for it: the fake volume in the native tests (as
// either Windows version) and the real layer in the Windows tier (under Wine
// here, on Windows in CI). A row whose Windows 11 result differs from that of
// Windows 10 gives both; a row whose Wine result differs from Windows 10's
// says so, with the reason, instead of being left out there; so does one
// whose result on Wine 10 (Debian 13's) differs from that on Wine 8 (Debian
// 12's), the two Wines the tier runs under.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"
#include "support/windows_version.h"

namespace quelp::testing::contract {

// Where the rows run; Wine as root differs again (nothing is denied).
enum class Platform : std::uint8_t { windows, wine, wine_as_root };

enum class LinkKind : std::uint8_t { file_symlink, folder_symlink, junction };

// What a layer must do to take part: make the fixture below its scratch
// folder and read a file back. Everything the rows check goes through os().
class Layer {
 public:
  virtual ~Layer() = default;
  virtual os::Os& os() = 0;
  [[nodiscard]] virtual Platform platform() const = 0;
  // An absolute folder path without a trailing separator.
  [[nodiscard]] virtual std::u16string scratch() const = 0;
  // Paths below the scratch folder, '\' separated; names may be ones that
  // Win32 rewrites ("trail.") and the whole path may pass MAX_PATH.
  virtual void make_folder(std::u16string_view below) = 0;
  virtual void make_file(std::u16string_view below, std::string_view content,
                         bool read_only) = 0;
  // May make nothing where the platform cannot (Wine); the rows then say
  // what that platform yields.
  virtual void make_link(std::u16string_view below,
                         std::u16string_view target_below, LinkKind kind) = 0;
  [[nodiscard]] virtual std::string content(std::u16string_view below) = 0;
};

enum class Op : std::uint8_t {
  examine,                // CreateFileW(0, share all, backup), both queries
  examine_no_follow,      // ... with FILE_FLAG_OPEN_REPARSE_POINT
  list,                   // FindFirstFileExW + FindNextFileW: every name
  leading_dots,           // a listing: does it begin with "." and ".."?
  find_record,            // FindFirstFileExW of one name: its record
  full_path,              // GetFullPathNameW
  write_at_open,          // CreateFileW(access, OPEN_EXISTING), WriteFile "xy"
  second_open,            // holds a first handle while a second open is made
  find_while_held,        // FindFirstFileExW of a file another handle holds
  attributes,             // GetFileAttributesExW
  attributes_while_held,  // ... of a file another handle holds
  read_end,               // the size through a first handle, then ReadFile
                          // at size - 1 and at size through a second (or,
                          // with no second access, the first)
  known_folders,          // the profile and the Desktop
  file_type,              // CreateFileW(0, share all, backup), GetFileType
};

// What one platform yields: the Win32 error and, on success, a text:
// examine and find_record "file 3" (size), "folder", "folder tag=A000000C";
// attributes the same, with "reparse" for a tag it does not give;
// list the names joined by '|'; leading_dots "dots" or "no dots"; full_path the
// path with the scratch folder as "<S>"; write_at_open the file's content
// afterwards; known_folders "desktop in profile" or the Desktop path;
// read_end the last byte and the error of the read past the end ("c 38");
// file_type "disk", "char", "pipe" or "unknown".
struct Outcome {
  constexpr Outcome(os::Win32Error e = os::kErrorSuccess,  // NOLINT
                    std::string_view t = {})
      : error(e), text(t) {}
  os::Win32Error error;
  std::string_view text;
};

// What a layer yielded.
struct Actual {
  os::Win32Error error = os::kErrorSuccess;
  std::string text;
};

struct Row {
  // `on_windows`: Windows 10's result (and Server 2022's), and that of
  // Windows 11 unless on_windows11 says otherwise.
  Row(std::string_view row_name, Op row_op, std::u16string_view row_path,
      Outcome on_windows)
      : name(row_name), op(row_op), path(row_path), windows(on_windows) {}
  // Windows 11 (and Server 2025), where it yields something else.
  Row on_windows11(Outcome outcome, std::string_view reason) const {
    Row copy = *this;
    copy.windows11 = outcome;
    copy.windows11_reason = reason;
    return copy;
  }
  // Where Wine yields something else than Windows 10: what, and why (the
  // reason says so when that is Windows 11's result).
  Row on_wine(Outcome outcome, std::string_view reason) const {
    Row copy = *this;
    copy.wine = outcome;
    copy.wine_reason = reason;
    return copy;
  }
  // Wine 10, when it yields something else than Wine 8 (which `wine` and
  // `wine_as_root` describe, or the Windows result when they are empty).
  Row on_wine10(Outcome outcome, std::string_view reason) const {
    Row copy = *this;
    copy.wine10 = outcome;
    copy.wine10_reason = reason;
    return copy;
  }
  // Wine run by root, when that differs again.
  Row on_wine_as_root(Outcome outcome, std::string_view reason) const {
    Row copy = *this;
    copy.wine_as_root = outcome;
    copy.wine_as_root_reason = reason;
    return copy;
  }
  // write_at_open, second_open, find_while_held: the (first) handle's access
  // and share; second_open: the second open's too.
  Row handles(std::uint32_t first_access, std::uint32_t first_share,
              std::uint32_t then_access = 0,
              std::uint32_t then_share = os::kShareAll) const {
    Row copy = *this;
    copy.access = first_access;
    copy.share = first_share;
    copy.second_access = then_access;
    copy.second_share = then_share;
    return copy;
  }

  std::string_view name;
  Op op;
  // Written with "<S>" where the scratch folder goes.
  std::u16string_view path;
  Outcome windows;
  std::optional<Outcome> windows11;
  std::string_view windows11_reason;
  std::optional<Outcome> wine;
  std::string_view wine_reason;
  std::optional<Outcome> wine_as_root;
  std::string_view wine_as_root_reason;
  std::optional<Outcome> wine10;
  std::string_view wine10_reason;
  std::uint32_t access = 0;
  std::uint32_t share = os::kShareAll;
  std::uint32_t second_access = 0;
  std::uint32_t second_share = os::kShareAll;
};

// Failure messages name the row rather than dump its bytes.
inline void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const std::vector<Row>& rows();

// The result a row expects on `platform`: on Windows that of `version`;
// under Wine (of major version `wine_major`) Windows 10's unless the row
// names Wine's. `reason` says why it is not Windows 10's or, on Wine 10, not
// Wine 8's (empty when it is neither).
Outcome expected(const Row& row, Platform platform, WindowsVersion version,
                 unsigned wine_major, std::string_view& reason);

// Makes the fixture on a layer whose scratch folder is empty.
void make_fixture(Layer& layer);

// Runs one row on a layer that holds the fixture.
Actual run(Layer& layer, const Row& row);

}  // namespace quelp::testing::contract
