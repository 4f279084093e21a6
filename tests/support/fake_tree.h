// The objects on the fake volume and how a path reaches them: drives and
// shares, folders, files and reparse points, with links followed the way
// the NT object manager follows them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/os.h"
#include "support/fake_path.h"

namespace quelp::testing {

inline constexpr std::uint32_t kAttributeHidden = 0x2;
inline constexpr std::uint32_t kAttributeSystem = 0x4;

// One object. Tests may change the public fields at any time; the volume
// reads them at each call.
class Node {
 public:
  // As GetFileInformationByHandle and listings report them (0 is shown as
  // FILE_ATTRIBUTE_NORMAL).
  std::uint32_t attributes = 0;
  // Counts only while `attributes` holds FILE_ATTRIBUTE_REPARSE_POINT.
  std::uint32_t reparse_tag = 0;
  // The object's own size; for a link the link's, not its target's.
  std::uint64_t size = 0;
  // The bytes known to be in the file: those given at setup, then every
  // byte written. Each write also adds to `size`.
  std::string content;
  // Where a symbolic link or junction points, as stored in its reparse
  // data: "C:\x", "\??\C:\x", "\\?\C:\x", or relative to the link's folder.
  std::u16string target;
  // Another process holds the file open with share mode 0: opens that ask
  // for data access fail with 32, opens with access 0 still succeed.
  bool held_without_sharing = false;
  // What GetFileType reports for a handle of it: a disk file, or the pipe
  // or device that a name can lead to (a FIFO or /dev/null under Wine).
  std::uint32_t file_type = os::kFileTypeDisk;
  // Deleted by another process right after a listing returned it: it is
  // gone once that listing's handle is closed.
  bool vanishes_after_listing = false;

  [[nodiscard]] const std::u16string& name() const { return name_; }
  [[nodiscard]] bool is_directory() const {
    return (attributes & os::kAttributeDirectory) != 0;
  }
  // A symbolic link or junction: the object manager reparses through it.
  [[nodiscard]] bool is_name_surrogate() const {
    return (attributes & os::kAttributeReparsePoint) != 0 &&
           (reparse_tag & os::kReparseTagNameSurrogate) != 0;
  }
  // Holds children: a folder, or a reparse point that behaves like one.
  [[nodiscard]] bool is_container() const {
    return is_directory() && !is_name_surrogate();
  }
  [[nodiscard]] const std::vector<std::shared_ptr<Node>>& children() const {
    return children_;
  }
  // Null for a volume root and for a removed node.
  [[nodiscard]] const Node* parent() const { return parent_; }
  [[nodiscard]] bool is_root() const { return is_root_; }

  Node() = default;
  // Releases the subtree without recursion: a chain of thousands of folders
  // would otherwise need more than a 1 MiB Windows stack.
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

 private:
  friend class FakeTree;
  std::u16string name_;
  Node* parent_ = nullptr;
  bool is_root_ = false;
  // Listing order. Names compare exactly: NTFS compares case-insensitively,
  // and no test relies on either behaviour.
  std::vector<std::shared_ptr<Node>> children_;
  std::unordered_map<std::u16string, std::shared_ptr<Node>> by_name_;
};

// How a node shows itself to GetFileInformationByHandle and listings: 0 as
// FILE_ATTRIBUTE_NORMAL, the tag only on a reparse point, and its record
// under `name`.
[[nodiscard]] std::uint32_t shown_attributes(const Node& node);
[[nodiscard]] std::uint32_t shown_tag(const Node& node);
[[nodiscard]] os::FindData record_of(const Node& node,
                                     std::u16string_view name);

// Where a system path leads.
struct Resolution {
  os::Win32Error error = os::kErrorSuccess;
  // With success or ERROR_FILE_NOT_FOUND: the folder that holds (or would
  // hold) the final name. Null for a volume root.
  Node* parent = nullptr;
  std::u16string name;
  // The object; null unless `error` is success.
  std::shared_ptr<Node> node;
};

class FakeTree {
 public:
  Node& add_root(std::u16string_view root);
  // Adds `node` under the path, making missing parent folders. Throws
  // std::invalid_argument when the path exists or passes through a file or
  // a link.
  Node& add(std::u16string_view path, std::shared_ptr<Node> node);
  Node& add_folder(std::u16string_view path, std::uint32_t extra_attributes);
  // Adds `node` named `name` exactly, whatever units it holds, in the
  // existing folder at `folder`.
  Node& add_named(std::u16string_view folder, std::u16string_view name,
                  std::shared_ptr<Node> node);
  void remove(std::u16string_view path);
  // Detaches a node from its folder; handles that hold it keep it alive.
  static void detach(Node& node);
  void set_order(std::u16string_view folder,
                 const std::vector<std::u16string>& names);
  // The object at a setup path, links not followed; null when missing.
  [[nodiscard]] Node* find(std::u16string_view path) const;

  // Intermediate links are always followed, the final one when asked.
  [[nodiscard]] Resolution resolve(const VolumePath& path,
                                   bool follow_final) const;
  static std::shared_ptr<Node> create_file(Node& folder,
                                           std::u16string_view name);
  // "C:\a\b" for an attached node; empty for a detached one.
  [[nodiscard]] static std::u16string path_of(const Node& node);

 private:
  Resolution resolve(const VolumePath& path, bool follow_final,
                     int& reparse_budget) const;
  Resolution follow(const Node& link, bool follow_final,
                    int& reparse_budget) const;
  [[nodiscard]] std::shared_ptr<Node> root(std::u16string_view key) const;
  static std::shared_ptr<Node> child(const Node& folder,
                                     std::u16string_view name);
  static Node& attach(Node& folder, std::shared_ptr<Node> node,
                      std::u16string_view name);
  Node& parent_folder(const VolumePath& path);

  std::map<std::u16string, std::shared_ptr<Node>, std::less<>> roots_;
};

}  // namespace quelp::testing
