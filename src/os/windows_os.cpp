// The real Windows layer. Each method is one system call (file_information:
// two queries of one handle): the rules about which call to make, with which
// path and what to do with an error live in the search logic above the seam,
// where the tests can reach them.
#include "os/windows_os.h"

#include <windows.h>
// windows.h first: the shell headers build on it.
#include <knownfolders.h>
#include <shlobj.h>

#include <cstddef>
#include <cstdint>

namespace quelp::os {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));
static_assert(sizeof(DWORD) == sizeof(Win32Error));
static_assert(sizeof(HRESULT) == sizeof(HResult));

// FindData is handed to FindFirstFileExW and FindNextFileW as it is.
static_assert(sizeof(FindData) == sizeof(WIN32_FIND_DATAW));
static_assert(alignof(FindData) <= alignof(WIN32_FIND_DATAW));
static_assert(offsetof(FindData, attributes) ==
              offsetof(WIN32_FIND_DATAW, dwFileAttributes));
static_assert(offsetof(FindData, creation_time) ==
              offsetof(WIN32_FIND_DATAW, ftCreationTime));
static_assert(offsetof(FindData, last_access_time) ==
              offsetof(WIN32_FIND_DATAW, ftLastAccessTime));
static_assert(offsetof(FindData, last_write_time) ==
              offsetof(WIN32_FIND_DATAW, ftLastWriteTime));
static_assert(offsetof(FindData, size_high) ==
              offsetof(WIN32_FIND_DATAW, nFileSizeHigh));
static_assert(offsetof(FindData, size_low) ==
              offsetof(WIN32_FIND_DATAW, nFileSizeLow));
static_assert(offsetof(FindData, reparse_tag) ==
              offsetof(WIN32_FIND_DATAW, dwReserved0));
static_assert(offsetof(FindData, reserved1) ==
              offsetof(WIN32_FIND_DATAW, dwReserved1));
static_assert(offsetof(FindData, file_name) ==
              offsetof(WIN32_FIND_DATAW, cFileName));
static_assert(sizeof(FindData::file_name) ==
              sizeof(WIN32_FIND_DATAW::cFileName));
static_assert(offsetof(FindData, alternate_file_name) ==
              offsetof(WIN32_FIND_DATAW, cAlternateFileName));
static_assert(sizeof(FindData::alternate_file_name) ==
              sizeof(WIN32_FIND_DATAW::cAlternateFileName));

// The constants of os.h are the system's own values.
static_assert(kErrorInvalidFunction == ERROR_INVALID_FUNCTION);
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kErrorPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kErrorInvalidHandle == ERROR_INVALID_HANDLE);
static_assert(kErrorNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY);
static_assert(kErrorNoMoreFiles == ERROR_NO_MORE_FILES);
static_assert(kErrorLockViolation == ERROR_LOCK_VIOLATION);
static_assert(kErrorHandleEof == ERROR_HANDLE_EOF);
static_assert(kErrorUnexpectedNetwork == ERROR_UNEXP_NET_ERR);
static_assert(kErrorSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(kErrorDiskFull == ERROR_DISK_FULL);
static_assert(kErrorInvalidName == ERROR_INVALID_NAME);
static_assert(kErrorFilenameExcedRange == ERROR_FILENAME_EXCED_RANGE);
static_assert(kErrorIoDevice == ERROR_IO_DEVICE);
static_assert(kErrorCantAccessFile == ERROR_CANT_ACCESS_FILE);
static_assert(kErrorNotLocked == ERROR_NOT_LOCKED);
static_assert(kFileTypeUnknown == FILE_TYPE_UNKNOWN);
static_assert(kFileTypeDisk == FILE_TYPE_DISK);
static_assert(kFileTypeChar == FILE_TYPE_CHAR);
static_assert(kFileTypePipe == FILE_TYPE_PIPE);
static_assert(kSOk == S_OK);
static_assert(kAttributeReadOnly == FILE_ATTRIBUTE_READONLY);
static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(kAttributeArchive == FILE_ATTRIBUTE_ARCHIVE);
static_assert(kAttributeNormal == FILE_ATTRIBUTE_NORMAL);
static_assert(kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(kReparseTagSymlink == IO_REPARSE_TAG_SYMLINK);
static_assert(kReparseTagMountPoint == IO_REPARSE_TAG_MOUNT_POINT);
static_assert(kShareAll ==
              (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
static_assert(kCreateOpenExisting == OPEN_EXISTING);
static_assert(kCreateOpenAlways == OPEN_ALWAYS);
static_assert(kFlagBackupSemantics == FILE_FLAG_BACKUP_SEMANTICS);
static_assert(kFlagOpenReparsePoint == FILE_FLAG_OPEN_REPARSE_POINT);
static_assert(kAccessAppendOnly == (FILE_GENERIC_WRITE & ~FILE_WRITE_DATA));
static_assert(kAccessReadData == FILE_READ_DATA);

LPCWSTR wide(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }

HANDLE native(RawHandle handle) {
  return reinterpret_cast<HANDLE>(handle.value);
}

// INVALID_HANDLE_VALUE never reaches this: it becomes RawHandle{} instead,
// so that valid() is the one test above the seam.
RawHandle raw(HANDLE handle) {
  return RawHandle{reinterpret_cast<std::uintptr_t>(handle)};
}

WIN32_FIND_DATAW* native(FindData& data) {
  return reinterpret_cast<WIN32_FIND_DATAW*>(&data);
}

const KNOWNFOLDERID* folder_id(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::profile:
      return &FOLDERID_Profile;
    case KnownFolder::desktop:
      return &FOLDERID_Desktop;
  }
  return nullptr;
}

class WindowsOs final : public Os {
 public:
  Win32Error create_file(const char16_t* path, std::uint32_t access,
                         std::uint32_t share, std::uint32_t disposition,
                         std::uint32_t flags, RawHandle& handle) override {
    HANDLE file = CreateFileW(wide(path), access, share, nullptr, disposition,
                              flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      handle = RawHandle{};
      return GetLastError();
    }
    handle = raw(file);
    // OPEN_ALWAYS leaves ERROR_ALREADY_EXISTS behind on success: not an
    // error for the caller.
    return kErrorSuccess;
  }

  Win32Error file_information(RawHandle file, FileInformation& info) override {
    // The attributes and the size of the object alone:
    // GetFileInformationByHandle also asks the volume for its serial number,
    // which under Wine is a round trip to the mount manager's process, 200 us
    // of the 1 ms that a search of an empty folder took. Both classes are read
    // through the FILE_READ_ATTRIBUTES that CreateFileW grants every handle.
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(native(file), FileBasicInfo, &basic,
                                      sizeof basic)) {
      return GetLastError();
    }
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(native(file), FileStandardInfo, &standard,
                                      sizeof standard)) {
      return GetLastError();
    }
    const auto size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    info.attributes = basic.FileAttributes;
    info.size_high = static_cast<std::uint32_t>(size >> 32);
    info.size_low = static_cast<std::uint32_t>(size);
    return kErrorSuccess;
  }

  std::uint32_t file_type(RawHandle file, Win32Error& error) override {
    // GetLastError() tells a failure from an object of no known type.
    SetLastError(ERROR_SUCCESS);
    const DWORD type = GetFileType(native(file));
    error = type == FILE_TYPE_UNKNOWN ? GetLastError() : kErrorSuccess;
    return type;
  }

  Win32Error attribute_tag(RawHandle file, std::uint32_t& attributes,
                           std::uint32_t& reparse_tag) override {
    FILE_ATTRIBUTE_TAG_INFO data{};
    if (!GetFileInformationByHandleEx(native(file), FileAttributeTagInfo, &data,
                                      sizeof data)) {
      return GetLastError();
    }
    attributes = data.FileAttributes;
    reparse_tag = data.ReparseTag;
    return kErrorSuccess;
  }

  Win32Error file_attributes(const char16_t* path,
                             FileInformation& info) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide(path), GetFileExInfoStandard, &data)) {
      return GetLastError();
    }
    info.attributes = data.dwFileAttributes;
    info.size_high = data.nFileSizeHigh;
    info.size_low = data.nFileSizeLow;
    return kErrorSuccess;
  }

  Win32Error find_first(const char16_t* pattern, FindData& data,
                        RawHandle& find) override {
    // The larger buffer (64 KiB of records per kernel call instead of a
    // few) changes how the records are fetched, not which nor in what
    // order; every listing is read to its end, so none of it is wasted.
    HANDLE handle = FindFirstFileExW(wide(pattern), FindExInfoBasic,
                                     native(data), FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (handle == INVALID_HANDLE_VALUE) {
      find = RawHandle{};
      return GetLastError();
    }
    find = raw(handle);
    return kErrorSuccess;
  }

  Win32Error find_next(RawHandle find, FindData& data) override {
    if (!FindNextFileW(native(find), native(data))) return GetLastError();
    return kErrorSuccess;
  }

  void find_close(RawHandle find) override { FindClose(native(find)); }

  std::uint32_t full_path_name(const char16_t* path, std::uint32_t capacity,
                               char16_t* buffer, Win32Error& error) override {
    const DWORD length = GetFullPathNameW(
        wide(path), capacity, reinterpret_cast<LPWSTR>(buffer), nullptr);
    error = length == 0 ? GetLastError() : kErrorSuccess;
    return length;
  }

  Win32Error write_file(RawHandle file, const void* data, std::uint32_t size,
                        std::uint32_t& written) override {
    DWORD count = 0;
    const BOOL ok = WriteFile(native(file), data, size, &count, nullptr);
    written = count;
    return ok ? kErrorSuccess : GetLastError();
  }

  Win32Error read_file_at(RawHandle file, std::uint64_t offset, void* data,
                          std::uint32_t size, std::uint32_t& read) override {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    const BOOL ok = ReadFile(native(file), data, size, &count, &overlapped);
    read = count;
    return ok ? kErrorSuccess : GetLastError();
  }

  void close_handle(RawHandle file) override { CloseHandle(native(file)); }

  HResult known_folder_path(KnownFolder folder, char16_t*& path) override {
    path = nullptr;
    const KNOWNFOLDERID* id = folder_id(folder);
    if (id == nullptr) return E_INVALIDARG;
    PWSTR result = nullptr;
    const HRESULT status = SHGetKnownFolderPath(*id, 0, nullptr, &result);
    path = reinterpret_cast<char16_t*>(result);
    return status;
  }

  void task_mem_free(void* memory) override { CoTaskMemFree(memory); }

  std::int32_t string_length(const char16_t* text) override {
    return lstrlenW(wide(text));
  }

  Win32Error lock_file(RawHandle file, std::uint64_t offset,
                       std::uint64_t length) override {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return LockFileEx(native(file),
                      LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                      static_cast<DWORD>(length),
                      static_cast<DWORD>(length >> 32), &overlapped)
               ? kErrorSuccess
               : GetLastError();
  }

  Win32Error unlock_file(RawHandle file, std::uint64_t offset,
                         std::uint64_t length) override {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return UnlockFileEx(native(file), 0, static_cast<DWORD>(length),
                        static_cast<DWORD>(length >> 32), &overlapped)
               ? kErrorSuccess
               : GetLastError();
  }

  void sleep(std::uint32_t milliseconds) override { Sleep(milliseconds); }
};

}  // namespace

Os& windows_os() {
  // Stateless, so one instance serves every call and thread; constant
  // initialisation means no guard and no start-up code in the DLL.
  static constinit WindowsOs instance;
  return instance;
}

}  // namespace quelp::os
