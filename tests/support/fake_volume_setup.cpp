// Setting the volume up: the tree, the known folders and the faults a test
// schedules. The seam calls that behave on it are in fake_volume.cpp.
#include "support/fake_volume.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace quelp::testing {
namespace {

using os::KnownFolder;
using os::Win32Error;

std::shared_ptr<Node> make_node(std::uint32_t attributes) {
  auto node = std::make_shared<Node>();
  node->attributes = attributes;
  return node;
}

}  // namespace

FakeVolume::FakeVolume() {
  tree_.add_root(u"C:");
  const std::u16string profile(kProfile);
  const std::pair<KnownFolder, std::u16string> defaults[] = {
      {KnownFolder::profile, profile},
      {KnownFolder::desktop, std::u16string(kDesktop)},
  };
  for (const auto& [folder, path] : defaults) set_known_folder(folder, path);
  add_folder(kDesktop);
}

FakeVolume::~FakeVolume() = default;

// --- The tree.

Node& FakeVolume::add_drive(std::u16string_view root) {
  return tree_.add_root(root);
}

Node& FakeVolume::add_folder(std::u16string_view path,
                             std::uint32_t extra_attributes) {
  return tree_.add_folder(path, extra_attributes);
}

Node& FakeVolume::add_file(std::u16string_view path, std::uint64_t size,
                           std::uint32_t extra_attributes) {
  auto node = make_node(os::kAttributeArchive | extra_attributes);
  node->size = size;
  return tree_.add(path, std::move(node));
}

Node& FakeVolume::add_unix_named(std::u16string_view folder,
                                 std::u16string_view name, bool is_dir) {
  return tree_.add_named(
      folder, name,
      make_node(is_dir ? os::kAttributeDirectory : os::kAttributeArchive));
}

Node& FakeVolume::add_file_with_content(std::u16string_view path,
                                        std::string_view content,
                                        std::uint32_t extra_attributes) {
  Node& node = add_file(path, content.size(), extra_attributes);
  node.content = content;
  return node;
}

Node& FakeVolume::add_symlink(std::u16string_view path,
                              std::u16string_view target, bool is_dir) {
  if (target.empty()) throw std::invalid_argument("a link needs a target");
  auto node =
      make_node(os::kAttributeReparsePoint |
                (is_dir ? os::kAttributeDirectory : os::kAttributeArchive));
  node->reparse_tag = os::kReparseTagSymlink;
  node->target = target;
  return tree_.add(path, std::move(node));
}

Node& FakeVolume::add_junction(std::u16string_view path,
                               std::u16string_view target) {
  if (!is_absolute(target)) {
    throw std::invalid_argument("junction targets are absolute: " +
                                printable(target));
  }
  auto node = make_node(os::kAttributeReparsePoint | os::kAttributeDirectory);
  node->reparse_tag = os::kReparseTagMountPoint;
  node->target = target;
  return tree_.add(path, std::move(node));
}

Node& FakeVolume::add_reparse_point(std::u16string_view path, std::uint32_t tag,
                                    bool is_dir) {
  if ((tag & os::kReparseTagNameSurrogate) != 0) {
    throw std::invalid_argument("name surrogates are links or junctions");
  }
  auto node =
      make_node(os::kAttributeReparsePoint |
                (is_dir ? os::kAttributeDirectory : os::kAttributeArchive));
  node->reparse_tag = tag;
  return tree_.add(path, std::move(node));
}

void FakeVolume::remove(std::u16string_view path) { tree_.remove(path); }

void FakeVolume::set_listing_order(std::u16string_view folder,
                                   const std::vector<std::u16string>& names) {
  tree_.set_order(folder, names);
}

Node& FakeVolume::existing(std::u16string_view path) const {
  Node* found = tree_.find(path);
  if (found == nullptr) {
    throw std::invalid_argument("no such node: " + printable(path));
  }
  return *found;
}

Node& FakeVolume::node(std::u16string_view path) { return existing(path); }

const Node& FakeVolume::node(std::u16string_view path) const {
  return existing(path);
}

bool FakeVolume::exists(std::u16string_view path) const {
  return tree_.find(path) != nullptr;
}

const std::string& FakeVolume::content(std::u16string_view path) const {
  return node(path).content;
}

void FakeVolume::set_current_folder(std::u16string_view path) {
  std::optional<std::u16string> full =
      win32_full_path(path, current_folder_, version_);
  if (!full || !is_absolute(*full) || full->starts_with(u"\\\\?\\")) {
    throw std::invalid_argument("not a current folder: " + printable(path));
  }
  if (full->size() > 3 && full->back() == u'\\') full->pop_back();
  current_folder_ = std::move(*full);
}

// --- Known folders.

void FakeVolume::set_known_folder(KnownFolder folder,
                                  std::u16string_view path) {
  known_folders_.at(static_cast<std::size_t>(folder)) = {std::u16string(path),
                                                         os::kSOk};
}

void FakeVolume::set_known_folder_unavailable(KnownFolder folder,
                                              os::HResult result) {
  known_folders_.at(static_cast<std::size_t>(folder)) = {{}, result};
}

// --- Faults.

void FakeVolume::fail_open(std::u16string_view path, Win32Error error,
                           LinkOpen when) {
  path_faults_.fail_open(path, error, when);
}

void FakeVolume::fail_listing(std::u16string_view folder, Win32Error error) {
  path_faults_.fail_listing(folder, error);
}

void FakeVolume::fail_listing_after(std::u16string_view folder,
                                    std::size_t records, Win32Error error) {
  path_faults_.fail_listing_after(folder, records, error);
}

void FakeVolume::fail_file_information(std::u16string_view path,
                                       Win32Error error) {
  path_faults_.fail_file_information(path, error);
}

void FakeVolume::fail_attribute_tag(std::u16string_view path,
                                    Win32Error error) {
  path_faults_.fail_attribute_tag(path, error);
}

void FakeVolume::fail_file_attributes(std::u16string_view path,
                                      Win32Error error) {
  path_faults_.fail_file_attributes(path, error);
}

void FakeVolume::fail_write(std::size_t index, Win32Error error) {
  fail_call(CallKind::write_file, index, error);
}

void FakeVolume::limit_write(std::size_t index, std::uint32_t bytes) {
  path_faults_.limit_write(index, bytes);
}

void FakeVolume::fail_call(std::size_t index, Win32Error error) {
  log_.fail_call(index, error);
}

void FakeVolume::fail_call(CallKind kind, std::size_t index, Win32Error error) {
  log_.fail_call(kind, index, error);
}

}  // namespace quelp::testing
