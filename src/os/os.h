// The seam between the search logic and Windows.
//
// Every system call the library makes goes through `Os`. The real
// implementation forwards to kernel32/shell32/ole32 one call for one call;
// the tests use an in-memory volume. All rules about which call to make, with
// which path form and what to do on which error live above this seam.
#pragma once

#include <cstdint>

namespace quelp::os {

// A Win32 error code as GetLastError() reports it; 0 means success.
using Win32Error = std::uint32_t;

inline constexpr Win32Error kErrorSuccess = 0;
inline constexpr Win32Error kErrorInvalidFunction = 1;
inline constexpr Win32Error kErrorFileNotFound = 2;
inline constexpr Win32Error kErrorPathNotFound = 3;
inline constexpr Win32Error kErrorAccessDenied = 5;
inline constexpr Win32Error kErrorInvalidHandle = 6;
inline constexpr Win32Error kErrorNotEnoughMemory = 8;
inline constexpr Win32Error kErrorNoMoreFiles = 18;
inline constexpr Win32Error kErrorLockViolation = 33;
inline constexpr Win32Error kErrorHandleEof = 38;
inline constexpr Win32Error kErrorUnexpectedNetwork = 59;
inline constexpr Win32Error kErrorSharingViolation = 32;
inline constexpr Win32Error kErrorDiskFull = 112;
inline constexpr Win32Error kErrorInvalidName = 123;
inline constexpr Win32Error kErrorFilenameExcedRange = 206;
inline constexpr Win32Error kErrorIoDevice = 1117;
inline constexpr Win32Error kErrorCantAccessFile = 1920;
inline constexpr Win32Error kErrorNotLocked = 158;

// An HRESULT as the shell returns it; 0 is S_OK.
using HResult = std::int32_t;
inline constexpr HResult kSOk = 0;

// File attribute bits and reparse tags. The search reads the folder and
// reparse-point bits and the name-surrogate tag bit; the rest are the values
// the fake volume and the tests give entries (windows_os.cpp checks them
// against <windows.h>).
inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeArchive = 0x20;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kReparseTagNameSurrogate = 0x20000000;
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;
inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;

// CreateFileW arguments that the search uses.
inline constexpr std::uint32_t kShareAll = 7;  // read | write | delete
inline constexpr std::uint32_t kCreateOpenExisting = 3;
inline constexpr std::uint32_t kCreateOpenAlways = 4;
inline constexpr std::uint32_t kFlagBackupSemantics = 0x02000000;
inline constexpr std::uint32_t kFlagOpenReparsePoint = 0x00200000;
// FILE_GENERIC_WRITE without FILE_WRITE_DATA: every write appends.
inline constexpr std::uint32_t kAccessAppendOnly = 0x120114;
// FILE_READ_DATA alone (CreateFileW adds SYNCHRONIZE and
// FILE_READ_ATTRIBUTES to every open).
inline constexpr std::uint32_t kAccessReadData = 0x1;

// GetFileType results.
inline constexpr std::uint32_t kFileTypeUnknown = 0;
inline constexpr std::uint32_t kFileTypeDisk = 1;
inline constexpr std::uint32_t kFileTypeChar = 2;
inline constexpr std::uint32_t kFileTypePipe = 3;

// A kernel handle (file or find handle) as an opaque value. The seam
// maps INVALID_HANDLE_VALUE to the null value, so `valid()` is the one test.
struct RawHandle {
  std::uintptr_t value = 0;
  [[nodiscard]] bool valid() const { return value != 0; }
  friend bool operator==(RawHandle, RawHandle) = default;
};

// A size from the two halves Windows reports it in.
[[nodiscard]] constexpr std::uint64_t combined_size(std::uint32_t high,
                                                    std::uint32_t low) {
  return (std::uint64_t{high} << 32) | low;
}

// What GetFileInformationByHandle yields that the search needs.
struct FileInformation {
  std::uint32_t attributes = 0;
  std::uint32_t size_high = 0;
  std::uint32_t size_low = 0;
};

// Layout-identical to WIN32_FIND_DATAW (the real layer checks this), so the
// listing records come straight from the system without a copy.
struct FindData {
  std::uint32_t attributes;
  std::uint32_t creation_time[2];
  std::uint32_t last_access_time[2];
  std::uint32_t last_write_time[2];
  std::uint32_t size_high;
  std::uint32_t size_low;
  std::uint32_t reparse_tag;  // dwReserved0: the tag when attributes hold 0x400
  std::uint32_t reserved1;
  char16_t file_name[260];
  char16_t alternate_file_name[14];
};

// The known folders the results file needs, in the order they are queried:
// the profile must be there, and the Desktop holds the file.
enum class KnownFolder : std::uint8_t {
  profile,
  desktop,
};

class Os {
 public:
  virtual ~Os() = default;

  // CreateFileW(path, access, share, nullptr, disposition, flags, nullptr).
  // `path` ends in a 0 unit. On failure `handle` stays invalid.
  virtual Win32Error create_file(const char16_t* path, std::uint32_t access,
                                 std::uint32_t share, std::uint32_t disposition,
                                 std::uint32_t flags, RawHandle& handle) = 0;

  // The attributes and size that GetFileInformationByHandle gives, from
  // GetFileInformationByHandleEx with FileBasicInfo and FileStandardInfo
  // (no volume query).
  virtual Win32Error file_information(RawHandle file,
                                      FileInformation& info) = 0;

  // GetFileType: its return value; with kFileTypeUnknown, `error` holds
  // GetLastError() (0 for an object of no known type).
  virtual std::uint32_t file_type(RawHandle file, Win32Error& error) = 0;

  // GetFileInformationByHandleEx(FileAttributeTagInfo).
  virtual Win32Error attribute_tag(RawHandle file, std::uint32_t& attributes,
                                   std::uint32_t& reparse_tag) = 0;

  // GetFileAttributesExW(path, GetFileExInfoStandard, &data): attributes and
  // size without a handle. A link is described as itself, not its target.
  // `path` ends in a 0 unit.
  virtual Win32Error file_attributes(const char16_t* path,
                                     FileInformation& info) = 0;

  // FindFirstFileExW(pattern, FindExInfoBasic, &data, FindExSearchNameMatch,
  // nullptr, FIND_FIRST_EX_LARGE_FETCH).
  virtual Win32Error find_first(const char16_t* pattern, FindData& data,
                                RawHandle& find) = 0;

  // FindNextFileW.
  virtual Win32Error find_next(RawHandle find, FindData& data) = 0;

  // FindClose.
  virtual void find_close(RawHandle find) = 0;

  // GetFullPathNameW(path, capacity, buffer, nullptr): the return value as
  // the system gives it (0 on failure, with `error` set; more than `capacity`
  // when the buffer is too small).
  virtual std::uint32_t full_path_name(const char16_t* path,
                                       std::uint32_t capacity, char16_t* buffer,
                                       Win32Error& error) = 0;

  // WriteFile on a synchronous handle.
  virtual Win32Error write_file(RawHandle file, const void* data,
                                std::uint32_t size, std::uint32_t& written) = 0;

  // ReadFile on a synchronous handle with an OVERLAPPED that holds `offset`:
  // reads there, whatever the file pointer. At or past the end it reads
  // nothing (ERROR_HANDLE_EOF).
  virtual Win32Error read_file_at(RawHandle file, std::uint64_t offset,
                                  void* data, std::uint32_t size,
                                  std::uint32_t& read) = 0;

  // CloseHandle.
  virtual void close_handle(RawHandle file) = 0;

  // SHGetKnownFolderPath(id, 0, nullptr, &path). `path` is set to null
  // before the call; whatever it holds afterwards goes to `task_mem_free`.
  virtual HResult known_folder_path(KnownFolder folder, char16_t*& path) = 0;

  // CoTaskMemFree.
  virtual void task_mem_free(void* memory) = 0;

  // lstrlenW.
  virtual std::int32_t string_length(const char16_t* text) = 0;

  // LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
  // length, &overlapped) with `offset` in the OVERLAPPED, on a synchronous
  // handle: ERROR_LOCK_VIOLATION at once when any other handle, in this
  // process or another, holds a lock that overlaps the range.
  virtual Win32Error lock_file(RawHandle file, std::uint64_t offset,
                               std::uint64_t length) = 0;

  // UnlockFileEx of exactly a range that `lock_file` locked through `file`.
  virtual Win32Error unlock_file(RawHandle file, std::uint64_t offset,
                                 std::uint64_t length) = 0;

  // Sleep.
  virtual void sleep(std::uint32_t milliseconds) = 0;
};

}  // namespace quelp::os
