// An in-memory Windows volume behind the `Os` seam, so that the whole search
// runs natively as it would on NTFS: path forms and MAX_PATH, relative paths,
// link following, listings with "." and "..", the results-file open rules,
// known folders, and faults that tests schedule per path or per call.
//
// Setup paths are absolute ("C:\a\b", "\\server\share\a", '\' or '/'), never
// pass through links and are not trimmed, so "trail." is a valid name there.
// Per-path faults use the same spelling and match whichever form the seam is
// handed (C:\x, \\?\C:\x, a relative path ...), before links are followed.
//
// The volume gives Windows' behaviour to four parts that read on their own:
// the objects (fake_tree.h), the record of calls and the faults scheduled by
// call number (call_log.h), the faults tied to paths (path_faults.h), and
// the handles and misuse (handle_ledger.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"
#include "support/call_log.h"
#include "support/fake_tree.h"
#include "support/handle_ledger.h"
#include "support/path_faults.h"
#include "support/windows_version.h"

namespace quelp::testing {

inline constexpr os::HResult kHResultFileNotFound =
    static_cast<os::HResult>(0x80070002);
inline constexpr os::HResult kHResultFail =
    static_cast<os::HResult>(0x80004005);

// What a new volume holds: drive C: with the profile's Desktop, where the
// two results files go (neither exists until something makes it).
inline constexpr std::u16string_view kProfile = u"C:\\Users\\tester";
inline constexpr std::u16string_view kDesktop = u"C:\\Users\\tester\\Desktop";
inline constexpr std::u16string_view kTxt =
    u"C:\\Users\\tester\\Desktop\\results_search.txt";
inline constexpr std::u16string_view kCsv =
    u"C:\\Users\\tester\\Desktop\\results_search.csv";
// The method name that searches over the volume pass.
inline constexpr const char16_t* kMethod = u"quelp-search-method";

// One write_file call.
struct WriteRecord {
  std::u16string path;  // as the handle was opened
  std::uint32_t requested = 0;
  std::uint32_t written = 0;
  os::Win32Error error = os::kErrorSuccess;
  std::string data;      // the bytes asked to be written
  bool guarded = false;  // a mutex of the volume was held during the write
};

class FakeVolume final : public os::Os {
 public:
  using FaultHook = CallLog::FaultHook;

  // Drive C: with the folder C:\Users\tester\Desktop; current folder C:\.
  FakeVolume();
  ~FakeVolume() override;
  FakeVolume(const FakeVolume&) = delete;
  FakeVolume& operator=(const FakeVolume&) = delete;

  // --- The tree. Adders create missing parent folders and return the new
  // node, whose fields a test may change.
  Node& add_drive(std::u16string_view root);  // "D:" or "\\server\share"
  Node& add_folder(std::u16string_view path,
                   std::uint32_t extra_attributes = 0);
  Node& add_file(std::u16string_view path, std::uint64_t size = 0,
                 std::uint32_t extra_attributes = 0);
  Node& add_file_with_content(std::u16string_view path,
                              std::string_view content,
                              std::uint32_t extra_attributes = 0);
  Node& add_symlink(std::u16string_view path, std::u16string_view target,
                    bool is_dir);
  Node& add_junction(std::u16string_view path, std::u16string_view target);
  // A reparse point that is no name surrogate (0x9000001A and the like):
  // it behaves as a plain file or folder.
  Node& add_reparse_point(std::u16string_view path, std::uint32_t tag,
                          bool is_dir);
  // A file or folder under a name that no Win32 path can spell, such as
  // "C:" or "\\windows": Wine lists Unix names like these as they are.
  Node& add_unix_named(std::u16string_view folder, std::u16string_view name,
                       bool is_dir);
  void remove(std::u16string_view path);
  // The listing order of a folder's records (insertion order by default);
  // `names` lists every child once.
  void set_listing_order(std::u16string_view folder,
                         const std::vector<std::u16string>& names);
  // The node at a path, links not followed; throws when there is none.
  [[nodiscard]] Node& node(std::u16string_view path);
  [[nodiscard]] const Node& node(std::u16string_view path) const;
  [[nodiscard]] bool exists(std::u16string_view path) const;
  [[nodiscard]] const std::string& content(std::u16string_view path) const;
  // Relative paths resolve against it ("C:x" only while it is on C:).
  void set_current_folder(std::u16string_view path);
  [[nodiscard]] const std::u16string& current_folder() const {
    return current_folder_;
  }

  // --- The Windows version whose path rules the volume follows (device
  // names below a folder); Windows 10's unless set.
  void set_windows_version(WindowsVersion version) { version_ = version; }
  [[nodiscard]] WindowsVersion windows_version() const { return version_; }

  // --- Known folders. Setting a path creates no folder.
  void set_known_folder(os::KnownFolder folder, std::u16string_view path);
  void set_known_folder_unavailable(os::KnownFolder folder,
                                    os::HResult result = kHResultFileNotFound);
  // A failing query still hands out a string, which the caller must free.
  void set_junk_on_known_folder_failure(bool junk) { junk_on_failure_ = junk; }
  [[nodiscard]] const std::vector<os::KnownFolder>& known_folder_queries()
      const {
    return known_folder_queries_;
  }

  // --- Faults.
  // CreateFileW of the path fails with `error`.
  void fail_open(std::u16string_view path, os::Win32Error error,
                 LinkOpen when = LinkOpen::any);
  // FindFirstFileExW of any pattern in the folder fails with `error`.
  void fail_listing(std::u16string_view folder, os::Win32Error error);
  // FindNextFileW fails with `error` once `records` records ("." and ".."
  // included) of a listing of the folder were returned.
  void fail_listing_after(std::u16string_view folder, std::size_t records,
                          os::Win32Error error);
  void fail_file_information(std::u16string_view path, os::Win32Error error);
  void fail_attribute_tag(std::u16string_view path, os::Win32Error error);
  // GetFileAttributesExW of the path fails with `error`. Opens refused by
  // fail_open (links not followed) refuse it too, as on Windows, where it
  // opens the object for its attributes.
  void fail_file_attributes(std::u16string_view path, os::Win32Error error);
  // The write_file call number `index` (from 0) fails; nothing is written.
  void fail_write(std::size_t index, os::Win32Error error);
  // The write_file call number `index` writes at most `bytes` and succeeds.
  void limit_write(std::size_t index, std::uint32_t bytes);
  // Every GetFullPathNameW fails with `error`; 0 ends that.
  void fail_full_path_name(os::Win32Error error) {
    path_faults_.fail_full_path_name(error);
  }
  // The call number `index` of all calls, or of one kind, fails. For
  // wait_for_object, error 258 (WAIT_TIMEOUT) makes the wait time out, 0x80
  // makes it take an abandoned mutex (kWaitAbandoned), and any other error
  // makes it return kWaitFailed with that error.
  void fail_call(std::size_t index, os::Win32Error error);
  void fail_call(CallKind kind, std::size_t index, os::Win32Error error);
  void set_fault_hook(FaultHook hook) { log_.set_fault_hook(std::move(hook)); }
  // Another process takes the volume's mutexes before wait_for_object call
  // number `wait` (from 0) and never lets go: that wait and every later one
  // times out.
  void hold_mutexes_elsewhere(std::size_t wait) { held_elsewhere_ = wait; }
  // Another process made an object of another kind (an event, say) under
  // this name: CreateMutexW of it fails with ERROR_INVALID_HANDLE, as on
  // Windows.
  void add_other_object(std::u16string name) {
    other_objects_.push_back(std::move(name));
  }

  // --- Observations.
  [[nodiscard]] const std::vector<Call>& calls() const { return log_.calls(); }
  [[nodiscard]] std::size_t count(CallKind kind) const {
    return log_.count(kind);
  }
  [[nodiscard]] const std::vector<WriteRecord>& writes() const {
    return writes_;
  }
  [[nodiscard]] std::size_t open_handles() const {
    return handles_.open_handles();
  }
  [[nodiscard]] std::size_t open_mutex_handles() const {
    return handles_.open_mutex_handles();
  }
  // The named mutexes made so far (they outlive their handles here).
  [[nodiscard]] std::vector<std::u16string> mutex_names() const {
    return handles_.mutex_names();
  }
  // The milliseconds that waits which timed out were asked to wait, in all:
  // how long the writer would have waited for a busy guard.
  [[nodiscard]] std::uint64_t waited_ms() const { return waited_ms_; }
  // Waits that took a mutex and were not yet released.
  [[nodiscard]] std::size_t held_mutexes() const {
    return handles_.held_mutexes();
  }
  [[nodiscard]] std::size_t open_file_handles() const {
    return handles_.open_file_handles();
  }
  [[nodiscard]] std::size_t open_find_handles() const {
    return handles_.open_find_handles();
  }
  // Double closes, unknown or closed handles, frees of foreign memory ...
  [[nodiscard]] const std::vector<std::string>& misuse() const {
    return handles_.misuse();
  }
  // Known-folder strings handed out and not yet freed.
  [[nodiscard]] std::size_t outstanding_strings() const {
    return handles_.outstanding_strings();
  }

  // --- os::Os.
  os::Win32Error create_file(const char16_t* path, std::uint32_t access,
                             std::uint32_t share, std::uint32_t disposition,
                             std::uint32_t flags,
                             os::RawHandle& handle) override;
  os::Win32Error file_information(os::RawHandle file,
                                  os::FileInformation& info) override;
  std::uint32_t file_type(os::RawHandle file, os::Win32Error& error) override;
  os::Win32Error attribute_tag(os::RawHandle file, std::uint32_t& attributes,
                               std::uint32_t& reparse_tag) override;
  os::Win32Error file_attributes(const char16_t* path,
                                 os::FileInformation& info) override;
  os::Win32Error find_first(const char16_t* pattern, os::FindData& data,
                            os::RawHandle& find) override;
  os::Win32Error find_next(os::RawHandle find, os::FindData& data) override;
  void find_close(os::RawHandle find) override;
  std::uint32_t full_path_name(const char16_t* path, std::uint32_t capacity,
                               char16_t* buffer,
                               os::Win32Error& error) override;
  os::Win32Error read_file_at(os::RawHandle file, std::uint64_t offset,
                              void* data, std::uint32_t size,
                              std::uint32_t& read) override;
  os::Win32Error write_file(os::RawHandle file, const void* data,
                            std::uint32_t size,
                            std::uint32_t& written) override;
  void close_handle(os::RawHandle file) override;
  os::HResult known_folder_path(os::KnownFolder folder,
                                char16_t*& path) override;
  void task_mem_free(void* memory) override;
  std::int32_t string_length(const char16_t* text) override;
  os::Win32Error create_mutex(const char16_t* name,
                              os::RawHandle& mutex) override;
  std::uint32_t wait_for_object(os::RawHandle object,
                                std::uint32_t milliseconds,
                                os::Win32Error& error) override;
  os::Win32Error release_mutex(os::RawHandle mutex) override;

 private:
  using OpenFile = HandleLedger::OpenFile;
  using OpenFind = HandleLedger::OpenFind;
  struct KnownFolderSetting {
    std::u16string path;
    os::HResult result = os::kSOk;
  };

  Node& existing(std::u16string_view path) const;

  os::Win32Error open(std::u16string_view path, std::uint32_t access,
                      std::uint32_t share, std::uint32_t disposition,
                      std::uint32_t flags, os::RawHandle& handle);
  // Another open handle of `node` refuses this access, or this share mode
  // refuses its access.
  [[nodiscard]] bool shared_out(const Node& node, std::uint32_t access,
                                std::uint32_t share) const;
  os::Win32Error query_attributes(std::u16string_view path,
                                  os::FileInformation& info);
  os::Win32Error list(std::u16string_view pattern, os::FindData& data,
                      os::RawHandle& find);
  static void collect(const Node& folder, std::u16string_view match,
                      OpenFind& listing);
  os::Win32Error write(OpenFile& file, std::size_t write_index,
                       const void* data, std::uint32_t size,
                       std::uint32_t& written);

  FakeTree tree_;
  WindowsVersion version_ = WindowsVersion::windows10;
  std::u16string current_folder_ = u"C:\\";
  std::array<KnownFolderSetting, 2> known_folders_;
  bool junk_on_failure_ = false;
  std::vector<os::KnownFolder> known_folder_queries_;

  CallLog log_;
  PathFaults path_faults_;
  // From this wait_for_object call on, another process holds the mutexes.
  std::optional<std::size_t> held_elsewhere_;
  std::vector<std::u16string> other_objects_;
  std::uint64_t waited_ms_ = 0;
  HandleLedger handles_;
  std::vector<WriteRecord> writes_;
};

}  // namespace quelp::testing
