#include "support/path_faults.h"

#include "support/fake_path.h"

namespace quelp::testing {
namespace {

std::u16string fault_key(std::u16string_view path) {
  return parse_setup_path(path).key();
}

bool applies(LinkOpen when, bool following) {
  return when == LinkOpen::any || (when == LinkOpen::followed) == following;
}

}  // namespace

void PathFaults::fail_open(std::u16string_view path, os::Win32Error error,
                           LinkOpen when) {
  open_faults_[fault_key(path)] = {error, when};
}

void PathFaults::fail_listing(std::u16string_view folder,
                              os::Win32Error error) {
  listing_faults_[fault_key(folder)] = error;
}

void PathFaults::fail_listing_after(std::u16string_view folder,
                                    std::size_t records, os::Win32Error error) {
  listing_breaks_[fault_key(folder)] = {records, error};
}

void PathFaults::fail_file_information(std::u16string_view path,
                                       os::Win32Error error) {
  information_faults_[fault_key(path)] = error;
}

void PathFaults::fail_attribute_tag(std::u16string_view path,
                                    os::Win32Error error) {
  tag_faults_[fault_key(path)] = error;
}

void PathFaults::fail_file_attributes(std::u16string_view path,
                                      os::Win32Error error) {
  attributes_faults_[fault_key(path)] = error;
}

std::optional<os::Win32Error> PathFaults::lookup(const ByKey& faults,
                                                 const std::u16string& key) {
  const auto fault = faults.find(key);
  if (fault == faults.end()) return std::nullopt;
  return fault->second;
}

std::optional<os::Win32Error> PathFaults::open(const std::u16string& key,
                                               bool following) const {
  const auto fault = open_faults_.find(key);
  if (fault == open_faults_.end() || !applies(fault->second.when, following)) {
    return std::nullopt;
  }
  return fault->second.error;
}

std::optional<os::Win32Error> PathFaults::listing(
    const std::u16string& key) const {
  return lookup(listing_faults_, key);
}

std::optional<PathFaults::ListingBreak> PathFaults::listing_break(
    const std::u16string& key) const {
  const auto fault = listing_breaks_.find(key);
  if (fault == listing_breaks_.end()) return std::nullopt;
  return fault->second;
}

std::optional<os::Win32Error> PathFaults::information(
    const std::u16string& key) const {
  return lookup(information_faults_, key);
}

std::optional<os::Win32Error> PathFaults::tag(const std::u16string& key) const {
  return lookup(tag_faults_, key);
}

std::optional<os::Win32Error> PathFaults::attributes(
    const std::u16string& key) const {
  return lookup(attributes_faults_, key);
}

std::optional<std::uint32_t> PathFaults::write_limit(std::size_t index) const {
  const auto limit = write_limits_.find(index);
  if (limit == write_limits_.end()) return std::nullopt;
  return limit->second;
}

}  // namespace quelp::testing
