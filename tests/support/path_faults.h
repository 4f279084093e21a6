// Faults a test ties to a path or to a write's number. Paths use the setup
// spelling and match whichever form the seam is handed (C:\x, \\?\C:\x, a
// relative path ...): the volume looks them up by the key of the path it
// parsed, before links are followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "os/os.h"

namespace quelp::testing {

// Which opens a path fault applies to.
enum class LinkOpen { any, followed, not_followed };

class PathFaults {
 public:
  // A listing that fails once this many records were returned.
  using ListingBreak = std::pair<std::size_t, os::Win32Error>;

  void fail_open(std::u16string_view path, os::Win32Error error, LinkOpen when);
  void fail_listing(std::u16string_view folder, os::Win32Error error);
  void fail_listing_after(std::u16string_view folder, std::size_t records,
                          os::Win32Error error);
  void fail_file_information(std::u16string_view path, os::Win32Error error);
  void fail_attribute_tag(std::u16string_view path, os::Win32Error error);
  void fail_file_attributes(std::u16string_view path, os::Win32Error error);
  void limit_write(std::size_t index, std::uint32_t bytes) {
    write_limits_[index] = bytes;
  }
  void fail_full_path_name(os::Win32Error error) { full_path_error_ = error; }

  // What is scheduled for the path with this key, if anything.
  [[nodiscard]] std::optional<os::Win32Error> open(const std::u16string& key,
                                                   bool following) const;
  [[nodiscard]] std::optional<os::Win32Error> listing(
      const std::u16string& key) const;
  [[nodiscard]] std::optional<ListingBreak> listing_break(
      const std::u16string& key) const;
  [[nodiscard]] std::optional<os::Win32Error> information(
      const std::u16string& key) const;
  [[nodiscard]] std::optional<os::Win32Error> tag(
      const std::u16string& key) const;
  [[nodiscard]] std::optional<os::Win32Error> attributes(
      const std::u16string& key) const;
  [[nodiscard]] std::optional<std::uint32_t> write_limit(
      std::size_t index) const;
  [[nodiscard]] os::Win32Error full_path_error() const {
    return full_path_error_;
  }

 private:
  struct OpenFault {
    os::Win32Error error = os::kErrorSuccess;
    LinkOpen when = LinkOpen::any;
  };
  using ByKey = std::map<std::u16string, os::Win32Error>;

  static std::optional<os::Win32Error> lookup(const ByKey& faults,
                                              const std::u16string& key);

  std::map<std::u16string, OpenFault> open_faults_;
  ByKey listing_faults_;
  std::map<std::u16string, ListingBreak> listing_breaks_;
  ByKey information_faults_;
  ByKey tag_faults_;
  ByKey attributes_faults_;
  std::map<std::size_t, std::uint32_t> write_limits_;
  os::Win32Error full_path_error_ = os::kErrorSuccess;
};

}  // namespace quelp::testing
