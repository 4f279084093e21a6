// What the fake volume has handed out and not yet taken back: file, find and
// mutex handles, the mutexes they name, known-folder strings. Each call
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
  // One thread owns a mutex any number of times; this volume has one thread.
  struct NamedMutex {
    std::u16string name;
    std::size_t holds = 0;
    std::size_t handles = 0;
  };

  os::RawHandle add_file(OpenFile file);
  os::RawHandle add_find(OpenFind find);
  // A new handle of the named mutex, made on its first handle.
  os::RawHandle add_mutex(const std::u16string& name);

  // The object a handle stands for; null, and the misuse written down, when
  // it stands for none of that kind. `call` names the call for the record.
  OpenFile* file(os::RawHandle handle, const char* call);
  OpenFind* find(os::RawHandle handle, const char* call);
  NamedMutex* mutex(os::RawHandle handle, const char* call);
  [[nodiscard]] bool is_mutex(os::RawHandle handle) const {
    return mutex_handles_.contains(handle.value);
  }
  void close_file(os::RawHandle handle);
  void close_find(os::RawHandle handle);
  void close_mutex(os::RawHandle handle);
  // The path (or pattern, or mutex name) a handle was opened with; empty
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
    return files_.size() + finds_.size() + mutex_handles_.size();
  }
  [[nodiscard]] std::size_t open_file_handles() const { return files_.size(); }
  [[nodiscard]] std::size_t open_find_handles() const { return finds_.size(); }
  [[nodiscard]] std::size_t open_mutex_handles() const {
    return mutex_handles_.size();
  }
  [[nodiscard]] std::vector<std::u16string> mutex_names() const;
  [[nodiscard]] std::size_t held_mutexes() const;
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
  // Mutexes outlive their handles here.
  std::map<std::u16string, NamedMutex> mutexes_;
  std::map<std::uintptr_t, std::u16string> mutex_handles_;
  std::set<std::uintptr_t> closed_;
  std::map<const void*, std::unique_ptr<char16_t[]>> strings_;
  std::vector<std::string> misuse_;
};

}  // namespace quelp::testing
