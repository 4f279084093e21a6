// The seam calls of the fake volume, as Windows answers them on its tree;
// setting the volume up is in fake_volume_setup.cpp.
#include "support/fake_volume.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace quelp::testing {
namespace {

using os::KnownFolder;
using os::RawHandle;
using os::Win32Error;

// Access bits that take part in sharing checks (data, execute, delete and
// the generic rights that map to them).
constexpr std::uint32_t kDataAccess =
    0x1 | 0x2 | 0x4 | 0x20 | 0x10000 | 0xF0000000;
// Access bits that a read-only file refuses.
constexpr std::uint32_t kWriteAccess = 0x2 | 0x4 | 0x10000000 | 0x40000000;
// FILE_READ_DATA and the generic rights that include it.
constexpr std::uint32_t kReadDataAccess = 0x1 | 0x10000000 | 0x80000000;
// FILE_WRITE_DATA and the generic rights that include it: such a handle
// writes at its file pointer, even when it also holds FILE_APPEND_DATA.
constexpr std::uint32_t kWriteDataAccess = 0x2 | 0x10000000 | 0x40000000;
// The same value that hresult_from_win32 gives for kErrorInvalidParameter: 87 is 0x57, hence
// 0x80070057.
constexpr os::HResult kHResultInvalidArgument =
    static_cast<os::HResult>(0x80070057);

// Keeps the low 16 bits of the code under the Win32 facility, so 5 becomes 0x80070005. Zero would
// become 0x80070000, not S_OK, so the caller converts only nonzero codes.
os::HResult hresult_from_win32(Win32Error error) {
  return static_cast<os::HResult>(0x80070000u | (error & 0xFFFFu));
}

// Turns null into an empty string so that the call can be logged before its argument is checked.
// The callers must therefore still test the pointer itself, as the logged text no longer tells
// null from empty.
std::u16string terminated(const char16_t* text) {
  return text == nullptr ? std::u16string() : std::u16string(text);
}

// What the sharing check of an open sees of its access: read (or execute),
// write (or append) and delete, after the generic rights are mapped.
struct ShareNeeds {
  bool read = false;
  bool write = false;
  bool del = false;
  [[nodiscard]] bool any() const { return read || write || del; }
};

// Generic all sets the three needs at once, and generic execute counts as a read. An access of
// 0x80, which only reads attributes, sets none of them and so never conflicts.
ShareNeeds share_needs(std::uint32_t access) {
  const bool all = (access & 0x10000000) != 0;
  return {all || (access & (0x1 | 0x20 | 0x80000000 | 0x20000000)) != 0,
          all || (access & (0x2 | 0x4 | 0x40000000)) != 0,
          all || (access & 0x10000) != 0};
}

// ERROR_SHARING_VIOLATION when one open asks for what the other's share
// mode refuses. Opens without data access (attributes only) take no part.
bool conflicts(std::uint32_t access, std::uint32_t share,
               std::uint32_t other_access, std::uint32_t other_share) {
  const ShareNeeds mine = share_needs(access);
  const ShareNeeds theirs = share_needs(other_access);
  if (!mine.any() || !theirs.any()) return false;
  const auto refuses = [](const ShareNeeds& needs, std::uint32_t shared) {
    return (needs.read && (shared & 1) == 0) ||
           (needs.write && (shared & 2) == 0) ||
           (needs.del && (shared & 4) == 0);
  };
  // The check has to run both ways. Say a writer is open with share 1 and a reader now asks with
  // share 1: the reader's need is allowed, but the writer's is refused by the reader's share mode,
  // so they conflict. With share 3 the reader gets in.
  return refuses(mine, other_share) || refuses(theirs, share);
}

bool has_wildcard(std::u16string_view pattern) {
  return pattern.find_first_of(u"*?") != std::u16string_view::npos;
}

// Why Windows refuses this open of an existing object, or 0.
Win32Error refusal(const Node& node, std::uint32_t access, std::uint32_t flags,
                   bool trailing_separator) {
  // A folder opens only with backup semantics, and its read-only attribute is not consulted. For a
  // file, the trailing separator is judged first, then the read-only attribute.
  if (node.is_directory()) {
    if ((flags & os::kFlagBackupSemantics) == 0) return os::kErrorAccessDenied;
  } else {
    if (trailing_separator) return os::kErrorInvalidName;
    const bool read_only = (node.attributes & os::kAttributeReadOnly) != 0;
    if (read_only && (access & kWriteAccess) != 0) {
      return os::kErrorAccessDenied;
    }
  }
  // Comes after the attribute checks, so a read-only file that is also held elsewhere answers a
  // write request with access denied, not with a sharing violation.
  if (node.held_without_sharing && (access & kDataAccess) != 0) {
    return os::kErrorSharingViolation;
  }
  return os::kErrorSuccess;
}

}  // namespace

// --- Files.

// The volume's own handles are checked against each other's share modes;
// `held_without_sharing` stands for a handle of another process.
Win32Error FakeVolume::create_file(const char16_t* path, std::uint32_t access,
                                   std::uint32_t share,
                                   std::uint32_t disposition,
                                   std::uint32_t flags, RawHandle& handle) {
  // Cleared before anything can fail; open() sets it only on success, so each failure leaves the
  // caller with an empty handle.
  handle = RawHandle{};
  // An injected error wins over the argument checks below: a null path is reported only when no
  // error is injected for the call.
  const auto [call, injected] =
      log_.enter(CallKind::create_file, terminated(path));
  if (injected != os::kErrorSuccess) return log_.leave(call, injected);
  if (path == nullptr) {
    handles_.report("create_file: null path");
    return log_.leave(call, kErrorInvalidParameter);
  }
  return log_.leave(
      call, open(log_[call].path, access, share, disposition, flags, handle));
}

Win32Error FakeVolume::open(std::u16string_view path, std::uint32_t access,
                            std::uint32_t share, std::uint32_t disposition,
                            std::uint32_t flags, RawHandle& handle) {
  // Only these two dispositions have a meaning here. Any other is reported as a mistake of the
  // caller as well as refused, so a test does not go on with behaviour that the volume does not
  // have.
  if (disposition != os::kCreateOpenExisting &&
      disposition != os::kCreateOpenAlways) {
    handles_.report("create_file: disposition " + std::to_string(disposition) +
                    " is not modelled");
    return kErrorInvalidParameter;
  }
  VolumePath where;
  // A nonzero code is the failure. A plain path beyond MAX_PATH gives "path not found" here, while
  // list() passes a different code for the same excess.
  if (const Win32Error error =
          parse_system_path(path, current_folder_, false,
                            os::kErrorPathNotFound, where, version_)) {
    return error;
  }
  const bool following = (flags & os::kFlagOpenReparsePoint) == 0;
  // Planted faults are looked up by the normalised key, so C:/a/./b meets the fault set for
  // C:\a\b. They come before the tree is searched and so apply even when nothing exists at the
  // path.
  if (const auto fault = path_faults_.open(where.key(), following)) {
    return *fault;
  }
  Resolution found = tree_.resolve(where, following);
  // A missing final name still comes with its parent folder, which is what makes creation
  // possible. A missing intermediate folder must give another error and ends in the next branch.
  if (found.error == os::kErrorFileNotFound &&
      disposition == os::kCreateOpenAlways) {
    if (where.trailing_separator) return os::kErrorInvalidName;
    // The new file skips the refusal and sharing checks, since no handle can hold it yet.
    // `found.error` keeps its "not found" value, which does no harm because the rest of this chain
    // is not reached.
    found.node = FakeTree::create_file(*found.parent, found.name);
  } else if (found.error != os::kErrorSuccess) {
    return found.error;
  } else if (const Win32Error refused = refusal(*found.node, access, flags,
                                                where.trailing_separator)) {
    return refused;
  } else if (shared_out(*found.node, access, share)) {
    return os::kErrorSharingViolation;
  }
  // The handle shares ownership of the node, so the object outlives its removal from the tree. The
  // stored key is that of the path as opened, not of a link's target; later faults on this handle
  // are matched against it.
  handle = handles_.add_file(OpenFile{
      std::move(found.node), std::u16string(path), where.key(), access, share});
  return os::kErrorSuccess;
}

// Compares objects rather than paths, so two opens that reach one file by different names, for
// instance through a link, are still checked against each other. One conflicting handle is enough.
bool FakeVolume::shared_out(const Node& node, std::uint32_t access,
                            std::uint32_t share) const {
  const auto& files = handles_.files();
  return std::any_of(files.begin(), files.end(), [&](const auto& open) {
    return open.second.node.get() == &node &&
           conflicts(access, share, open.second.access, open.second.share);
  });
}

Win32Error FakeVolume::file_information(RawHandle file,
                                        os::FileInformation& info) {
  const auto [call, injected] =
      log_.enter(CallKind::file_information, handles_.path_of(file));
  // The handle is looked up before the injected error is considered, so a bad handle gives
  // "invalid handle" even in a call that was set to fail in another way.
  OpenFile* open = handles_.file(file, "file_information");
  if (open == nullptr) return log_.leave(call, os::kErrorInvalidHandle);
  if (injected != os::kErrorSuccess) return log_.leave(call, injected);
  if (const auto fault = path_faults_.information(open->key)) {
    return log_.leave(call, *fault);
  }
  info.attributes = shown_attributes(*open->node);
  // The 64-bit size is split in two halves: 0x100000002 gives high 1 and low 2.
  info.size_high = static_cast<std::uint32_t>(open->node->size >> 32);
  info.size_low = static_cast<std::uint32_t>(open->node->size);
  return log_.leave(call, os::kErrorSuccess);
}

// A folder's handle is a disk file's too; a failure reports no type.
std::uint32_t FakeVolume::file_type(RawHandle file, Win32Error& error) {
  // The return value alone cannot tell a failure from an object whose type is unknown, so the
  // caller has to read `error` as well. It stays at success unless the call itself failed.
  error = os::kErrorSuccess;
  const auto [call, injected] =
      log_.enter(CallKind::file_type, handles_.path_of(file));
  OpenFile* open = handles_.file(file, "file_type");
  if (open == nullptr || injected != os::kErrorSuccess) {
    error =
        log_.leave(call, open == nullptr ? os::kErrorInvalidHandle : injected);
    return os::kFileTypeUnknown;
  }
  log_.leave(call, os::kErrorSuccess);
  return open->node->file_type;
}

Win32Error FakeVolume::attribute_tag(RawHandle file, std::uint32_t& attributes,
                                     std::uint32_t& reparse_tag) {
  const auto [call, injected] =
      log_.enter(CallKind::attribute_tag, handles_.path_of(file));
  OpenFile* open = handles_.file(file, "attribute_tag");
  if (open == nullptr) return log_.leave(call, os::kErrorInvalidHandle);
  if (injected != os::kErrorSuccess) return log_.leave(call, injected);
  if (const auto fault = path_faults_.tag(open->key)) {
    return log_.leave(call, *fault);
  }
  // Both outputs are written only on success; the failure returns above leave the caller's values
  // as they were.
  attributes = shown_attributes(*open->node);
  reparse_tag = shown_tag(*open->node);
  return log_.leave(call, os::kErrorSuccess);
}

Win32Error FakeVolume::file_attributes(const char16_t* path,
                                       os::FileInformation& info) {
  const auto [call, injected] =
      log_.enter(CallKind::file_attributes, terminated(path));
  if (injected != os::kErrorSuccess) return log_.leave(call, injected);
  if (path == nullptr) {
    handles_.report("file_attributes: null path");
    return log_.leave(call, kErrorInvalidParameter);
  }
  return log_.leave(call, query_attributes(log_[call].path, info));
}

// As an open of the object itself without data access (links not followed,
// folders allowed), which is what the system does for it: the same path
// rules, the same refusals, and a link describes itself.
Win32Error FakeVolume::query_attributes(std::u16string_view path,
                                        os::FileInformation& info) {
  VolumePath where;
  if (const Win32Error error =
          parse_system_path(path, current_folder_, false,
                            os::kErrorPathNotFound, where, version_)) {
    return error;
  }
  if (const auto fault = path_faults_.attributes(where.key())) return *fault;
  // A fault planted for opening the path also fails this query, because the query counts as an
  // open. False selects the form that does not follow links. The query's own fault is tried first
  // and wins when both are set.
  if (const auto fault = path_faults_.open(where.key(), false)) return *fault;
  const Resolution found = tree_.resolve(where, false);
  if (found.error != os::kErrorSuccess) return found.error;
  // With access 0 and backup semantics, the folder, read-only and held-elsewhere refusals cannot
  // apply; what remains is a trailing separator after something that is not a folder. For the same
  // reason shared_out() is not asked: an open without data access conflicts with no handle.
  if (const Win32Error refused = refusal(
          *found.node, 0, os::kFlagBackupSemantics, where.trailing_separator)) {
    return refused;
  }
  info.attributes = shown_attributes(*found.node);
  info.size_high = static_cast<std::uint32_t>(found.node->size >> 32);
  info.size_low = static_cast<std::uint32_t>(found.node->size);
  return os::kErrorSuccess;
}

Win32Error FakeVolume::write_file(RawHandle file, const void* data,
                                  std::uint32_t size, std::uint32_t& written) {
  written = 0;
  const auto [call, injected] =
      log_.enter(CallKind::write_file, handles_.path_of(file));
  OpenFile* open = handles_.file(file, "write_file");
  if (open == nullptr) return log_.leave(call, os::kErrorInvalidHandle);
  // A write on a valid handle is recorded whether it succeeds or fails, so tests can see attempts
  // too. A bad handle has returned above and leaves no record.
  WriteRecord record;
  record.path = open->path;
  record.requested = size;
  Win32Error error = injected;
  // Null data replaces an injected error, and the record's data stays empty. Null with size 0 is
  // allowed and goes on as an empty write.
  if (data == nullptr && size != 0) {
    handles_.report("write_file: null data");
    error = kErrorInvalidParameter;
  } else if (size != 0) {
    // Keeps all the bytes asked for, even if fewer are stored: a request for 10 under a limit of 4
    // records 10 bytes of data, `written` 4 and success.
    record.data.assign(static_cast<const char*>(data), size);
  }
  if (error == os::kErrorSuccess) {
    error = write(*open, log_[call].kind_index, data, size, written);
  }
  record.written = written;
  record.error = error;
  // Must be taken now, while the call runs: it notes whether a mutex is held at the time of the
  // write, which could no longer be told once the mutex is released.
  record.guarded = held_mutexes() != 0;
  writes_.push_back(std::move(record));
  return log_.leave(call, error);
}

// Reads at the offset, as ReadFile with an OVERLAPPED does on a synchronous
// handle; the file pointer is not modelled for reads.
Win32Error FakeVolume::read_file_at(RawHandle file, std::uint64_t offset,
                                    void* data, std::uint32_t size,
                                    std::uint32_t& read) {
  read = 0;
  const auto [call, injected] =
      log_.enter(CallKind::read_file_at, handles_.path_of(file));
  OpenFile* open = handles_.file(file, "read_file_at");
  if (open == nullptr) return log_.leave(call, os::kErrorInvalidHandle);
  if (injected != os::kErrorSuccess) return log_.leave(call, injected);
  if (data == nullptr && size != 0) {
    handles_.report("read_file_at: null data");
    return log_.leave(call, kErrorInvalidParameter);
  }
  // Being open is not enough: a handle with only write, append or execute access is refused here.
  if ((open->access & kReadDataAccess) == 0) {
    return log_.leave(call, os::kErrorAccessDenied);
  }
  if (open->node->is_directory())
    return log_.leave(call, os::kErrorInvalidFunction);
  // A file made with a size and no content reads as zeros.
  const std::uint64_t length = open->node->size;
  // An offset equal to the size is already past the last byte, so an empty file gives end of file
  // at offset 0. This also holds for a request of 0 bytes.
  if (offset >= length) return log_.leave(call, os::kErrorHandleEof);
  // With a size of 120, a request for 100 bytes at offset 90 reads 30. The result never exceeds
  // `size`, so the narrowing cast loses nothing.
  read = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(size, length - offset));
  const std::string& content = open->node->content;
  auto* out = static_cast<char*>(data);
  for (std::uint32_t i = 0; i < read; ++i) {
    const std::uint64_t at = offset + i;
    out[i] = at < content.size() ? content[static_cast<std::size_t>(at)] : '\0';
  }
  return log_.leave(call, os::kErrorSuccess);
}

Win32Error FakeVolume::write(OpenFile& file, std::size_t write_index,
                             const void* data, std::uint32_t size,
                             std::uint32_t& written) {
  // Append access alone is enough to pass; which of the two ways of writing applies is decided
  // further down.
  if ((file.access & kWriteAccess) == 0) return os::kErrorAccessDenied;
  if (file.node->is_directory()) return os::kErrorInvalidFunction;
  std::uint32_t count = size;
  // A limit makes a short write, not an error: the call still succeeds and `written` tells how
  // much was stored. Callers have to compare it with the size they asked for.
  if (const auto limit = path_faults_.write_limit(write_index)) {
    count = std::min(count, *limit);
  }
  // Append-only handles write at the end; any other writes at its file
  // pointer, which starts at 0.
  written = count;
  // Leaves before the content, the size and the file pointer are touched, which also covers null
  // data with size 0.
  if (count == 0) return os::kErrorSuccess;
  std::string& content = file.node->content;
  const char* bytes = static_cast<const char*>(data);
  // The access check above has passed, so no write-data bit here means append access alone. Such a
  // write goes to the end of the content whatever other handles have written, and the file pointer
  // stays unused.
  if ((file.access & kWriteDataAccess) == 0) {
    content.append(bytes, count);
    file.node->size += count;
  } else {
    const std::size_t at = static_cast<std::size_t>(file.position);
    // A test may have shortened the content since this handle last wrote, leaving the pointer
    // beyond the end. The gap is filled with zeros, which also keeps the subtraction below from
    // wrapping around.
    if (content.size() < at) content.resize(at, '\0');
    // Overwrites what is there and extends the rest: writing "XYZ" at 4 into "abcdef" replaces the
    // 2 bytes left with 3 and gives "abcdXYZ".
    content.replace(at, std::min<std::size_t>(count, content.size() - at),
                    bytes, count);
    file.position = at + count;
    // The size grows only when the content outgrows it. A file set up with size 100 and no content
    // still has size 100 after 7 bytes are written at its start.
    file.node->size = std::max<std::uint64_t>(file.node->size, content.size());
  }
  return os::kErrorSuccess;
}

void FakeVolume::close_handle(RawHandle file) {
  const auto [call, injected] =
      log_.enter(CallKind::close_handle, handles_.path_of(file));
  // Files and mutexes are closed through this one call, so the mutex case has to be settled before
  // the handle is looked up as a file. Listings have their own close, find_close().
  if (handles_.is_mutex(file)) {
    handles_.close_mutex(file);
    return;
  }
  if (handles_.file(file, "close_handle") == nullptr) {
    log_.leave(call, os::kErrorInvalidHandle);
    return;
  }
  handles_.close_file(file);
}

// --- Listings.

Win32Error FakeVolume::find_first(const char16_t* pattern, os::FindData& data,
                                  RawHandle& find) {
  find = RawHandle{};
  const auto [call, injected] =
      log_.enter(CallKind::find_first, terminated(pattern));
  if (injected != os::kErrorSuccess) return log_.leave(call, injected);
  if (pattern == nullptr) {
    handles_.report("find_first: null pattern");
    return log_.leave(call, kErrorInvalidParameter);
  }
  return log_.leave(call, list(log_[call].path, data, find));
}

Win32Error FakeVolume::list(std::u16string_view pattern, os::FindData& data,
                            RawHandle& find) {
  VolumePath where;
  if (const Win32Error error =
          parse_system_path(pattern, current_folder_, true,
                            os::kErrorFilenameExcedRange, where, version_)) {
    return error;
  }
  // The last name is the pattern; after a trailing separator it is empty
  // and matches nothing: FindFirstFileExW refuses "C:\data\" and "C:\" with
  // error 2 (3 when the folder is missing), as its documentation says it
  // refuses a name that ends in a backslash.
  std::u16string match;
  // For C:\data\a* the names are "data" and "a*"; the last moves into `match` and C:\data is left
  // as the folder. With a trailing separator all names belong to the folder.
  if (!where.trailing_separator && !where.names.empty()) {
    match = std::move(where.names.back());
    where.names.pop_back();
  }
  where.trailing_separator = false;
  // Listing faults are set on the folder, so one fault covers each pattern used there. The key
  // must be built after the pattern has been taken off.
  const std::u16string folder_key = where.key();
  if (const auto fault = path_faults_.listing(folder_key)) return *fault;
  // A final link is followed, so listing through a link to a folder shows the target's children.
  const Resolution folder = tree_.resolve(where, true);
  // Here the missing object is the folder itself, so "file not found" is turned into "path not
  // found". The former is kept for a folder that exists but holds no match.
  if (folder.error == os::kErrorFileNotFound) return os::kErrorPathNotFound;
  if (folder.error != os::kErrorSuccess) return folder.error;
  if (!folder.node->is_container()) return kErrorDirectory;

  OpenFind listing;
  listing.pattern = pattern;
  collect(*folder.node, match, listing);
  // No handle is made in this case, so the caller has nothing to close. An empty volume root gives
  // this even for "*", as it has no dot records; any other empty folder still lists "." and "..".
  if (listing.size() == 0) return os::kErrorFileNotFound;
  listing.break_after = path_faults_.listing_break(folder_key);
  data = listing.record(0);
  // Record 0 has just been returned with the handle, so find_next() goes on from the second.
  listing.next = 1;
  find = handles_.add_find(std::move(listing));
  return os::kErrorSuccess;
}

// The records a pattern selects; NTFS gives "." and ".." first in every
// folder but a root. Matching is exact, as for names.
void FakeVolume::collect(const Node& folder, std::u16string_view match,
                         OpenFind& listing) {
  const bool wildcard = has_wildcard(match);
  if (wildcard && !folder.is_root()) {
    // A folder detached from the tree has no parent though it is not a root; it then stands in for
    // its own parent.
    const Node& parent = folder.parent() ? *folder.parent() : folder;
    if (matches_pattern(match, u".")) {
      listing.dot_records.push_back(record_of(folder, u"."));
    }
    if (matches_pattern(match, u"..")) {
      listing.dot_records.push_back(record_of(parent, u".."));
    }
  }
  // The selection is made once, at the start of the listing. Children added later do not appear,
  // and those removed meanwhile stay alive through the shared pointers.
  for (const std::shared_ptr<Node>& child : folder.children()) {
    const bool selected = wildcard ? matches_pattern(match, child->name())
                                   : child->name() == match;
    if (selected) listing.children.push_back(child);
  }
}

Win32Error FakeVolume::find_next(RawHandle find, os::FindData& data) {
  const auto [call, injected] =
      log_.enter(CallKind::find_next, handles_.path_of(find));
  OpenFind* listing = handles_.find(find, "find_next");
  if (listing == nullptr) return log_.leave(call, os::kErrorInvalidHandle);
  if (injected != os::kErrorSuccess) return log_.leave(call, injected);
  // Tested before the normal end, so a break placed exactly at the end replaces "no more files".
  // With a break at 3, records 0 to 2 are delivered and then the error comes; `next` does not
  // move, so asking again gives it again.
  if (listing->break_after && listing->next >= listing->break_after->first) {
    return log_.leave(call, listing->break_after->second);
  }
  if (listing->next >= listing->size()) {
    return log_.leave(call, os::kErrorNoMoreFiles);
  }
  data = listing->record(listing->next++);
  return log_.leave(call, os::kErrorSuccess);
}

void FakeVolume::find_close(RawHandle find) {
  const auto [call, injected] =
      log_.enter(CallKind::find_close, handles_.path_of(find));
  OpenFind* listing = handles_.find(find, "find_close");
  if (listing == nullptr) {
    log_.leave(call, os::kErrorInvalidHandle);
    return;
  }
  // `next` counts the records handed out, dot records included. With 2 dot records and `next` at
  // 4, indexes 2 and 3 map to children 0 and 1. Children that the caller never got to are left in
  // place even if marked to vanish.
  for (std::size_t i = listing->dot_records.size(); i < listing->next; ++i) {
    Node& node = *listing->children[i - listing->dot_records.size()];
    if (node.vanishes_after_listing) FakeTree::detach(node);
  }
  // Has to come last, as the loop above still reads the listing that belongs to this handle.
  handles_.close_find(find);
}

// --- Paths.

std::uint32_t FakeVolume::full_path_name(const char16_t* path,
                                         std::uint32_t capacity,
                                         char16_t* buffer, Win32Error& error) {
  error = os::kErrorSuccess;
  const auto [call, injected] =
      log_.enter(CallKind::full_path_name, terminated(path));
  // Each failure goes through here so that the log, the error output and the return value 0 agree.
  // `call` is copied in by name because it is a structured binding, which a lambda cannot capture
  // by default before C++20.
  const auto fail = [&, call = call](Win32Error code) {
    error = log_.leave(call, code);
    return 0u;
  };
  if (injected != os::kErrorSuccess) return fail(injected);
  // This `error` hides the output parameter only inside the if; `fail` was bound to the parameter
  // earlier and still sets it.
  if (const Win32Error error = path_faults_.full_path_error()) {
    return fail(error);
  }
  if (path == nullptr) {
    handles_.report("full_path_name: null path");
    return fail(kErrorInvalidParameter);
  }
  const std::optional<std::u16string> full =
      win32_full_path(log_[call].path, current_folder_, version_);
  if (!full) return fail(os::kErrorInvalidName);
  if (full->size() > kMaxExtendedPathUnits) {
    return fail(os::kErrorFilenameExcedRange);
  }
  const auto length = static_cast<std::uint32_t>(full->size());
  // A buffer that is too small is not an error: the result is the size needed with the terminating
  // 0, while on success it is the length without it. For C:\a, capacity 4 returns 5 and writes
  // nothing; capacity 5 copies and returns 4. A null buffer with capacity 0 leaves here.
  if (capacity <= length) return length + 1;
  if (buffer == nullptr) {
    handles_.report("full_path_name: null buffer with a capacity");
    return fail(kErrorInvalidParameter);
  }
  std::copy(full->begin(), full->end(), buffer);
  buffer[length] = u'\0';
  return length;
}

// --- Known folders.

os::HResult FakeVolume::known_folder_path(KnownFolder folder, char16_t*& path) {
  const auto [call, injected] = log_.enter(CallKind::known_folder_path, {});
  // Noted before the outcome is known, so failed queries are in the list too.
  known_folder_queries_.push_back(folder);
  const auto index = static_cast<std::size_t>(folder);
  os::HResult result = kHResultInvalidArgument;
  if (index >= known_folders_.size()) {
    handles_.report("known_folder_path: unknown folder " +
                    std::to_string(index));
  } else {
    // An injected error takes precedence over the result configured for this folder.
    result = injected != os::kErrorSuccess ? hresult_from_win32(injected)
                                           : known_folders_[index].result;
  }
  if (result == os::kSOk) {
    path = handles_.new_string(known_folders_[index].path);
  } else {
    // `path` is set on failure too. With the junk option on, a caller that ignores the result gets
    // a wrong but readable string, and one that frees only on success leaves it allocated.
    path = junk_on_failure_ ? handles_.new_string(u"junk") : nullptr;
  }
  // Stored directly, since this call answers with an HRESULT and not with a Win32 error.
  log_[call].result = static_cast<std::uint32_t>(result);
  return result;
}

void FakeVolume::task_mem_free(void* memory) {
  log_.enter(CallKind::task_mem_free, {});
  handles_.free_string(memory);
}

std::int32_t FakeVolume::string_length(const char16_t* text) {
  log_.enter(CallKind::string_length, {});
  if (text == nullptr) return 0;  // as lstrlenW
  return static_cast<std::int32_t>(std::u16string_view(text).size());
}

// --- Mutexes.

Win32Error FakeVolume::create_mutex(const char16_t* name, RawHandle& mutex) {
  mutex = RawHandle{};
  const auto [call, injected] =
      log_.enter(CallKind::create_mutex, terminated(name));
  if (injected != os::kErrorSuccess) return log_.leave(call, injected);
  if (name == nullptr) {
    handles_.report("create_mutex: the guard is always named");
    return log_.leave(call, kErrorInvalidParameter);
  }
  // Names are no paths: '\\' is only allowed after "Local" or "Global".
  const std::u16string_view text = log_[call].path;
  // Local\x and Global\x pass; Other\x and \x do not, since the part before the first backslash
  // must match exactly, case included.
  const std::size_t slash = text.find(u'\\');
  if (slash != std::u16string_view::npos &&
      (text.substr(0, slash) != u"Local" &&
       text.substr(0, slash) != u"Global")) {
    return log_.leave(call, os::kErrorPathNotFound);
  }
  // Looks for a second backslash, so Local\a\b is refused as well. Without a first one the search
  // from 0 finds nothing.
  if (text.find(u'\\', slash == std::u16string_view::npos ? 0 : slash + 1) !=
      std::u16string_view::npos) {
    return log_.leave(call, os::kErrorPathNotFound);
  }
  // The name already belongs to an object of another kind, which Windows answers with "invalid
  // handle" rather than "already exists".
  if (std::find(other_objects_.begin(), other_objects_.end(), text) !=
      other_objects_.end()) {
    return log_.leave(call, os::kErrorInvalidHandle);
  }
  // Creating the mutex does not take it: the caller must still go through wait_for_object() before
  // release_mutex() can succeed.
  mutex = handles_.add_mutex(log_[call].path);
  return log_.leave(call, os::kErrorSuccess);
}

std::uint32_t FakeVolume::wait_for_object(RawHandle object,
                                          std::uint32_t milliseconds,
                                          Win32Error& error) {
  error = os::kErrorSuccess;
  const auto [call, injected] =
      log_.enter(CallKind::wait_for_object, handles_.path_of(object));
  HandleLedger::NamedMutex* mutex = handles_.mutex(object, "wait_for_object");
  if (mutex == nullptr) {
    error = log_.leave(call, os::kErrorInvalidHandle);
    return os::kWaitFailed;
  }
  // With `held_elsewhere_` at 2, waits 0 and 1 can succeed and those from index 2 on time out. An
  // injected value may also be a wait result rather than an error, as here. No time really passes;
  // the timeout is only added to `waited_ms_`.
  if ((held_elsewhere_ && log_[call].kind_index >= *held_elsewhere_) ||
      injected == os::kWaitTimeout) {
    waited_ms_ += milliseconds;
    log_.leave(call, os::kWaitTimeout);
    return os::kWaitTimeout;
  }
  // An abandoned wait still hands over the mutex, so it counts as a hold and needs a release like
  // a normal one.
  if (injected == os::kWaitAbandoned) {
    ++mutex->holds;
    log_.leave(call, injected);
    return os::kWaitAbandoned;
  }
  if (injected != os::kErrorSuccess) {
    error = log_.leave(call, injected);
    return os::kWaitFailed;
  }
  // Holds are counted, so a mutex waited for twice has to be released twice before it is free.
  ++mutex->holds;
  log_.leave(call, os::kErrorSuccess);
  return os::kWaitObject0;
}

Win32Error FakeVolume::release_mutex(RawHandle mutex) {
  const auto call =
      log_.enter(CallKind::release_mutex, handles_.path_of(mutex)).first;
  HandleLedger::NamedMutex* named = handles_.mutex(mutex, "release_mutex");
  if (named == nullptr) return log_.leave(call, os::kErrorInvalidHandle);
  // Releasing without a hold is reported as a mistake of the caller, and returning here keeps the
  // count from going below zero.
  if (named->holds == 0) {
    handles_.report("release_mutex: " + printable(named->name) +
                    " is not held");
    return log_.leave(call, os::kErrorNotOwner);
  }
  --named->holds;
  return log_.leave(call, os::kErrorSuccess);
}

}  // namespace quelp::testing
