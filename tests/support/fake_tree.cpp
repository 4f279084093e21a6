#include "support/fake_tree.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quelp::testing {
namespace {

using os::Win32Error;

// "There is a maximum of 63 reparse points on any given path."
constexpr int kReparseLimit = 63;
// What NTFS shows for a volume's root folder.
constexpr std::uint32_t kRootAttributes =
    os::kAttributeDirectory | kAttributeHidden | kAttributeSystem;

Resolution failure(Win32Error error) {
  Resolution result;
  result.error = error;
  return result;
}

Resolution missing(Node& folder, std::u16string_view name) {
  Resolution result;
  result.error = os::kErrorFileNotFound;
  result.parent = &folder;
  result.name = name;
  return result;
}

Resolution found(Node* folder, std::u16string_view name,
                 std::shared_ptr<Node> node) {
  Resolution result;
  result.parent = folder;
  result.name = name;
  result.node = std::move(node);
  return result;
}

[[noreturn]] void refuse(const char* what, std::u16string_view path) {
  throw std::invalid_argument(std::string(what) + ": " + printable(path));
}

// What Windows leaves in dwReserved0 of a record that is no reparse point
// is undefined; a symbolic link's tag here catches code that reads the tag
// without testing FILE_ATTRIBUTE_REPARSE_POINT first.
constexpr std::uint32_t kReserved0Garbage = os::kReparseTagSymlink;

}  // namespace

std::uint32_t shown_attributes(const Node& node) {
  return node.attributes == 0 ? os::kAttributeNormal : node.attributes;
}

std::uint32_t shown_tag(const Node& node) {
  return (node.attributes & os::kAttributeReparsePoint) != 0 ? node.reparse_tag
                                                             : 0;
}

os::FindData record_of(const Node& node, std::u16string_view name) {
  os::FindData data{};
  data.attributes = shown_attributes(node);
  data.size_high = static_cast<std::uint32_t>(node.size >> 32);
  data.size_low = static_cast<std::uint32_t>(node.size);
  data.reparse_tag = (node.attributes & os::kAttributeReparsePoint) != 0
                         ? node.reparse_tag
                         : kReserved0Garbage;
  std::copy(name.begin(), name.end(), data.file_name);
  return data;
}

std::shared_ptr<Node> FakeTree::child(const Node& folder,
                                      std::u16string_view name) {
  const auto it = folder.by_name_.find(std::u16string(name));
  return it == folder.by_name_.end() ? nullptr : it->second;
}

Node& FakeTree::attach(Node& folder, std::shared_ptr<Node> node,
                       std::u16string_view name) {
  node->name_ = name;
  node->parent_ = &folder;
  folder.by_name_.emplace(node->name_, node);
  folder.children_.push_back(node);
  return *node;
}

Node& FakeTree::add_root(std::u16string_view root) {
  const VolumePath path = parse_setup_path(root);
  if (!path.names.empty()) refuse("not a drive or share", root);
  auto& slot = roots_[path.root];
  if (!slot) {
    slot = std::make_shared<Node>();
    slot->name_ = path.root;
    slot->attributes = kRootAttributes;
    slot->is_root_ = true;
  }
  return *slot;
}

Node& FakeTree::parent_folder(const VolumePath& path) {
  Node* folder = &add_root(join_key(path.root, {}));
  for (std::size_t i = 0; i + 1 < path.names.size(); ++i) {
    std::shared_ptr<Node> next = child(*folder, path.names[i]);
    if (!next) {
      next = std::make_shared<Node>();
      next->attributes = os::kAttributeDirectory;
      attach(*folder, next, path.names[i]);
    } else if (!next->is_container()) {
      refuse("setup paths pass through folders only", path.key());
    }
    folder = next.get();
  }
  return *folder;
}

Node& FakeTree::add(std::u16string_view path, std::shared_ptr<Node> node) {
  const VolumePath where = parse_setup_path(path);
  if (where.names.empty()) refuse("a root exists already", path);
  Node& folder = parent_folder(where);
  if (child(folder, where.names.back())) refuse("exists already", path);
  return attach(folder, std::move(node), where.names.back());
}

Node& FakeTree::add_named(std::u16string_view folder, std::u16string_view name,
                          std::shared_ptr<Node> node) {
  Node* parent = find(folder);
  if (parent == nullptr || !parent->is_container()) {
    refuse("no such folder", folder);
  }
  if (child(*parent, name)) refuse("exists already", folder);
  return attach(*parent, std::move(node), name);
}

Node& FakeTree::add_folder(std::u16string_view path,
                           std::uint32_t extra_attributes) {
  const VolumePath where = parse_setup_path(path);
  Node* folder = nullptr;
  if (where.names.empty()) {
    folder = &add_root(path);
  } else if (Node* existing = find(path)) {
    if (!existing->is_container()) refuse("exists and is no folder", path);
    folder = existing;
  } else {
    auto node = std::make_shared<Node>();
    node->attributes = os::kAttributeDirectory;
    folder = &add(path, std::move(node));
  }
  folder->attributes |= extra_attributes;
  return *folder;
}

void FakeTree::remove(std::u16string_view path) {
  Node* node = find(path);
  if (node == nullptr || node->is_root_) refuse("cannot remove", path);
  detach(*node);
}

void FakeTree::detach(Node& node) {
  Node* folder = std::exchange(node.parent_, nullptr);
  if (folder == nullptr) return;
  folder->by_name_.erase(node.name_);
  std::erase_if(folder->children_, [&node](const std::shared_ptr<Node>& c) {
    return c.get() == &node;
  });
}

void FakeTree::set_order(std::u16string_view folder,
                         const std::vector<std::u16string>& names) {
  Node* node = find(folder);
  if (node == nullptr || !node->is_container()) refuse("no folder", folder);
  std::vector<std::shared_ptr<Node>> ordered;
  for (const std::u16string& name : names) {
    std::shared_ptr<Node> c = child(*node, name);
    if (!c || std::find(ordered.begin(), ordered.end(), c) != ordered.end()) {
      refuse("order names each child once", folder);
    }
    ordered.push_back(std::move(c));
  }
  if (ordered.size() != node->children_.size()) {
    refuse("order names each child once", folder);
  }
  node->children_ = std::move(ordered);
}

Node* FakeTree::find(std::u16string_view path) const {
  const VolumePath where = parse_setup_path(path);
  std::shared_ptr<Node> node = root(where.root);
  for (const std::u16string& name : where.names) {
    if (!node || !node->is_container()) return nullptr;
    node = child(*node, name);
  }
  return node.get();
}

std::shared_ptr<Node> FakeTree::root(std::u16string_view key) const {
  const auto it = roots_.find(key);
  return it == roots_.end() ? nullptr : it->second;
}

Resolution FakeTree::resolve(const VolumePath& path, bool follow_final) const {
  int budget = kReparseLimit;
  return resolve(path, follow_final, budget);
}

Resolution FakeTree::resolve(const VolumePath& path, bool follow_final,
                             int& reparse_budget) const {
  std::shared_ptr<Node> folder = root(path.root);
  if (!folder) {
    const bool share = path.root.starts_with(u"\\\\");
    return failure(share ? kErrorBadNetPath : os::kErrorPathNotFound);
  }
  if (path.names.empty()) return found(nullptr, {}, folder);
  for (std::size_t i = 0;; ++i) {
    const std::u16string& name = path.names[i];
    std::shared_ptr<Node> next = child(*folder, name);
    const bool last = i + 1 == path.names.size();
    if (last) {
      if (!next) return missing(*folder, name);
      if (follow_final && next->is_name_surrogate()) {
        return follow(*next, true, reparse_budget);
      }
      return found(folder.get(), name, std::move(next));
    }
    if (!next) return failure(os::kErrorPathNotFound);
    if (next->is_name_surrogate()) {
      Resolution through = follow(*next, true, reparse_budget);
      if (through.error == kErrorCantResolveFilename) return through;
      if (through.error != os::kErrorSuccess)
        return failure(os::kErrorPathNotFound);
      next = std::move(through.node);
    }
    // NTFS reports a file in the middle of a path as a missing path.
    if (!next->is_container()) return failure(os::kErrorPathNotFound);
    folder = std::move(next);
  }
}

Resolution FakeTree::follow(const Node& link, bool follow_final,
                            int& reparse_budget) const {
  if (--reparse_budget < 0) return failure(kErrorCantResolveFilename);
  std::u16string base = link.parent_ ? path_of(*link.parent_) : u"C:\\";
  VolumePath target;
  // Reparse targets are NT paths: no MAX_PATH limit.
  if (const Win32Error error =
          parse_system_path(link.target, base, false, 0, target)) {
    return failure(error);
  }
  return resolve(target, follow_final, reparse_budget);
}

std::shared_ptr<Node> FakeTree::create_file(Node& folder,
                                            std::u16string_view name) {
  auto node = std::make_shared<Node>();
  node->attributes = os::kAttributeArchive;  // what CreateFileW gives a file
  attach(folder, node, name);
  return node;
}

std::u16string FakeTree::path_of(const Node& node) {
  std::vector<std::u16string> names;
  const Node* at = &node;
  for (; at != nullptr && !at->is_root_; at = at->parent_) {
    names.push_back(at->name_);
  }
  if (at == nullptr) return {};
  std::reverse(names.begin(), names.end());
  return join_key(at->name_, names);
}

Node::~Node() {
  std::vector<std::shared_ptr<Node>> pending = std::move(children_);
  by_name_.clear();
  while (!pending.empty()) {
    std::shared_ptr<Node> node = std::move(pending.back());
    pending.pop_back();
    // Only a node released here gives its children up; one that a handle
    // or listing still holds keeps its subtree.
    if (node.use_count() == 1) {
      for (std::shared_ptr<Node>& child : node->children_) {
        pending.push_back(std::move(child));
      }
      node->children_.clear();
      node->by_name_.clear();
    }
  }
}

}  // namespace quelp::testing
