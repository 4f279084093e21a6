// What the fake volume has handed out and not yet taken back: file and find
// handles, known-folder strings. Each call
// checks its handle here, and every mistake Windows would let pass silently
// (a double close, a handle of the wrong kind, a free of foreign memory) is
// written down as misuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/os.h"
#include "support/fake_tree.h"

namespace quelp::testing {

class HandleLedger {
 public:
  struct OpenFile {
    std::shared_ptr<Node> node;
    std::u16string path;  // as handed to create_file
    std::u16string key;   // for per-path faults
    std::uint32_t access = 0;
    std::uint32_t share = 0;
    std::uint64_t position = 0;  // the file pointer of a FILE_WRITE_DATA handle
  };
  struct OpenFind {
    std::u16string pattern;
    // "." and ".." as the listing began; then the children, whose records
    // are made as they are returned (a folder may hold millions).
    std::vector<os::FindData> dot_records;
    std::vector<std::shared_ptr<Node>> children;
    std::size_t next = 0;
    [[nodiscard]] std::size_t size() const {
      return dot_records.size() + children.size();
    }
    [[nodiscard]] os::FindData record(std::size_t i) const;
    std::optional<std::pair<std::size_t, os::Win32Error>> break_after;
  };

  os::RawHandle add_file(OpenFile file);
  os::RawHandle add_find(OpenFind find);

  // The object a handle stands for; null, and the misuse written down, when
  // it stands for none of that kind. `call` names the call for the record.
  OpenFile* file(os::RawHandle handle, const char* call);
  OpenFind* find(os::RawHandle handle, const char* call);
  void close_file(os::RawHandle handle);
  void close_find(os::RawHandle handle);
  // The path (or pattern) a handle was opened with; empty
  // for any other handle.
  [[nodiscard]] std::u16string path_of(os::RawHandle handle) const;
  [[nodiscard]] const std::map<std::uintptr_t, OpenFile>& files() const {
    return files_;
  }

  // A copy the caller frees with free_string.
  char16_t* new_string(std::u16string_view text);
  void free_string(void* memory);

  void report(std::string what) { misuse_.push_back(std::move(what)); }
  [[nodiscard]] const std::vector<std::string>& misuse() const {
    return misuse_;
  }

  [[nodiscard]] std::size_t open_handles() const {
    return files_.size() + finds_.size();
  }
  [[nodiscard]] std::size_t open_file_handles() const { return files_.size(); }
  [[nodiscard]] std::size_t open_find_handles() const { return finds_.size(); }
  [[nodiscard]] std::size_t outstanding_strings() const {
    return strings_.size();
  }

 private:
  os::RawHandle next_handle();
  template <typename Object>
  Object* checked(std::map<std::uintptr_t, Object>& objects,
                  os::RawHandle handle, const char* call);
  [[nodiscard]] std::string describe_bad(os::RawHandle handle,
                                         const char* call) const;

  std::uintptr_t last_handle_ = 0x100;
  std::map<std::uintptr_t, OpenFile> files_;
  std::map<std::uintptr_t, OpenFind> finds_;
  std::set<std::uintptr_t> closed_;
  std::map<const void*, std::unique_ptr<char16_t[]>> strings_;
  std::vector<std::string> misuse_;
};

}  // namespace quelp::testing
