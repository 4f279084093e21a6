#include "os/seam_contract.h"

#include <cstdio>
#include <cstring>

namespace quelp::testing::contract {
namespace {

using os::kErrorAccessDenied;
using os::kErrorFileNotFound;
using os::kErrorInvalidName;
using os::kErrorPathNotFound;
using os::kErrorSharingViolation;
using os::Win32Error;

constexpr Win32Error kErrorDirectory = 267;

constexpr std::uint32_t kGenericRead = 0x80000000;
constexpr std::uint32_t kGenericWrite = 0x40000000;
constexpr std::uint32_t kWriteData = 0x2;
constexpr std::uint32_t kAppendData = 0x4;
constexpr std::uint32_t kShareRead = 0x1;

constexpr std::string_view kNoLinks =
    "Wine makes no links: CreateSymbolicLinkW returns TRUE and creates "
    "nothing";
constexpr std::string_view kNoJunctions =
    "Wine makes no junctions: FSCTL_SET_REPARSE_POINT fails with 50";
constexpr std::string_view kWindows11Devices =
    "Windows 11 reads a device name below a folder as a name, NUL aside";
constexpr std::string_view kWineMissingFolderRecord =
    "Wine's FindFirstFileExW reports a missing folder named with a trailing "
    "backslash as a missing file";
constexpr std::string_view kNoMaxPath =
    "Wine does not enforce MAX_PATH; paths fail only near Linux's 4,096 bytes";

// Two folders of 200 and 100 units below the scratch folder and a file in
// them: past MAX_PATH wherever the scratch folder is.
#define QUELP_LONG_FOLDER                                               \
  u"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd" \
  u"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd" \
  u"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd" \
  u"dd"                                                                 \
  u"\\"                                                                 \
  u"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee" \
  u"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"
#define QUELP_LONG_FILE QUELP_LONG_FOLDER u"\\x.txt"

constexpr std::u16string_view kLongFolder = QUELP_LONG_FOLDER;
constexpr std::u16string_view kLongFile = QUELP_LONG_FILE;
static_assert(kLongFolder.size() == 301 && kLongFile.size() == 307);

std::vector<Row> make_rows() {
  constexpr std::uint32_t append_only = os::kAccessAppendOnly;
  constexpr std::uint32_t all = os::kShareAll;
  const Outcome a_txt{0, "file 3"};
  return {
      // --- Path forms reach their object or fail as Windows fails.
      Row("Plain", Op::examine, u"<S>\\a.txt", a_txt),
      Row("ForwardAndDoubledSlashes", Op::examine, u"<S>/sub//b.txt",
          {0, "file 1"}),
      Row("DotDotApplied", Op::examine, u"<S>\\sub\\..\\a.txt", a_txt),
      Row("TrailingDotAndSpaceDropped", Op::examine, u"<S>\\a.txt. ", a_txt),
      Row("ExtendedPrefix", Op::examine, u"\\\\?\\<S>\\a.txt", a_txt),
      Row("NtPrefix", Op::examine, u"\\??\\<S>\\a.txt", a_txt),
      Row("DevicePrefix", Op::examine, u"\\\\.\\<S>\\a.txt", a_txt),
      Row("TrailingDotNameThroughExtended", Op::examine, u"\\\\?\\<S>\\trail.",
          {0, "file 1"}),
      Row("TrailingDotNamePlainIsAnother", Op::examine, u"<S>\\trail.",
          kErrorFileNotFound),
      Row("ExtendedTakesNoSlash", Op::examine, u"\\\\?\\<S>\\sub/b.txt",
          kErrorInvalidName),
      Row("ExtendedTakesNoDot", Op::examine, u"\\\\?\\<S>\\.\\a.txt",
          kErrorInvalidName),
      Row("ExtendedTakesNoEmptyName", Op::examine, u"\\\\?\\<S>\\\\a.txt",
          kErrorInvalidName),
      Row("FileWithTrailingSeparator", Op::examine, u"<S>\\a.txt\\",
          kErrorInvalidName),
      Row("WildcardInName", Op::examine, u"<S>\\a*", kErrorInvalidName),
      Row("MissingFile", Op::examine, u"<S>\\missing.txt", kErrorFileNotFound),
      Row("MissingFolder", Op::examine, u"<S>\\missing\\a.txt",
          kErrorPathNotFound),
      Row("FileUsedAsFolder", Op::examine, u"<S>\\a.txt\\x",
          kErrorPathNotFound),
      Row("UnknownDrive", Op::examine, u"Q:\\a.txt", kErrorPathNotFound)
          .on_wine(kErrorFileNotFound,
                   "Wine reports a path on a drive it does not map as a "
                   "missing file"),
      // Long paths disabled (the documentation's Maximum Path Length
      // Limitation): a plain path past MAX_PATH is refused. The documents
      // name no error code; 3 for an open is what users report
      // (iquercorb/OpenModMan#52, Windows 10 22H2), 206 for a listing is
      // not confirmed.
      Row("PlainPathPastMaxPath", Op::examine, u"<S>\\" QUELP_LONG_FILE,
          kErrorPathNotFound)
          .on_wine({0, "file 4"}, kNoMaxPath),
      Row("ExtendedPathPastMaxPath", Op::examine,
          u"\\\\?\\<S>\\" QUELP_LONG_FILE, {0, "file 4"}),
      Row("ListingPastMaxPath", Op::list, u"<S>\\" QUELP_LONG_FOLDER u"\\*",
          os::kErrorFilenameExcedRange)
          .on_wine({0, ".|..|x.txt"}, kNoMaxPath),

      // --- Device names: GetFullPathNameW makes them \\.\ paths, on
      // Windows 10 in any folder, on Windows 11 below a folder only NUL.
      // Wine's ntdll/tests/path.c records C:\con\con as \\.\con, and as
      // C:\con\con on Windows 11.
      Row("DeviceCon", Op::full_path, u"<S>\\con", {0, "\\\\.\\con"})
          .on_windows11({0, "<S>\\con"}, kWindows11Devices),
      // path.c: RtlIsDosDeviceName_U finds nul in a folder path ending in
      // \nul.txt, and nothing there on Windows 11.
      Row("DeviceWithExtension", Op::full_path, u"<S>\\nul.txt",
          {0, "\\\\.\\nul"})
          .on_windows11({0, "<S>\\nul.txt"}, kWindows11Devices),
      // path.c: c:com5: and c:prn:.txt are devices, not on Windows 11.
      Row("DeviceWithSpaceAndExtension", Op::full_path, u"<S>\\com1 .log",
          {0, "\\\\.\\com1"})
          .on_windows11({0, "<S>\\com1 .log"}, kWindows11Devices),
      // path.c: C:\nonexistent\nul is \\.\nul on every version.
      Row("DeviceNulInAnyFolder", Op::full_path, u"<S>\\nul",
          {0, "\\\\.\\nul"}),
      // The digit 0 makes no device on any version: path.c records
      // c:\lpt0.txt as no device, and GetFullPathNameW maps COM1-9 and
      // COM\u00B9\u00B2\u00B3 only (Eryk Sun on the Python bug tracker,
      // python-bugs-list msg302763: GetFullPathNameW of COM and every
      // character), although the naming documentation reserves COM0 and
      // LPT0.
      Row("NoDeviceCom0", Op::full_path, u"<S>\\COM0", {0, "<S>\\COM0"}),
      Row("NoDeviceLpt0", Op::full_path, u"<S>\\lpt0.txt",
          {0, "<S>\\lpt0.txt"}),
      // The superscript digits one to three count as digits (ntdll's
      // iswdigit, same message); below a folder not on Windows 11.
      Row("DeviceSuperscriptDigit", Op::full_path, u"<S>\\lpt\u00B2",
          {0, "\\\\.\\lpt\u00B2"})
          .on_windows11({0, "<S>\\lpt\u00B2"}, kWindows11Devices)
          .on_wine({0, "<S>\\lpt\u00B2"},
                   "Wine's GetFullPathNameW knows COM1-9 and LPT1-9 only, not "
                   "the superscript digits: Windows 11's result here"),
      // path.c: \??\CONIN$ is a device (not on Windows 7), \??\CON not on
      // Windows 11.
      Row("DeviceConin", Op::full_path, u"<S>\\CONIN$", {0, "\\\\.\\CONIN$"})
          .on_windows11({0, "<S>\\CONIN$"}, kWindows11Devices),
      Row("DeviceConout", Op::full_path, u"<S>\\conout$", {0, "\\\\.\\conout$"})
          .on_windows11({0, "<S>\\conout$"}, kWindows11Devices),
      Row("NoDeviceCom10", Op::full_path, u"<S>\\com10", {0, "<S>\\com10"}),
      Row("NoDeviceConsole", Op::full_path, u"<S>\\console",
          {0, "<S>\\console"}),

      // --- Listings, "." and "..", errors.
      Row("ListingBeginsWithDots", Op::list, u"<S>\\sub\\*", {0, ".|..|b.txt"}),
      Row("DriveRootHasNoDots", Op::leading_dots, u"C:\\*", {0, "no dots"}),
      Row("ListingWithoutMatch", Op::list, u"<S>\\nothing*",
          kErrorFileNotFound),
      Row("ListingOfMissingFolder", Op::list, u"<S>\\missing\\*",
          kErrorPathNotFound),
      Row("ListingOfAFile", Op::list, u"<S>\\a.txt\\*", kErrorDirectory)
          .on_wine(kErrorInvalidName,
                   "Wine 8's FindFirstFileExW reports a file used as a folder "
                   "as an invalid name")
          .on_wine10(kErrorDirectory,
                     "Wine 10's FindFirstFileExW reports a file used as a "
                     "folder as Windows does"),
      Row("RecordOfFile", Op::find_record, u"<S>\\a.txt", a_txt),
      Row("RecordOfFolder", Op::find_record, u"<S>\\sub", {0, "folder"}),
      // FindFirstFileExW's documentation: the name must not end in a
      // backslash; Wine's kernel32/tests/file.c records C:\ as error 2 and a
      // missing C:\foo\ as error 3 on Windows (todo_wine: Wine gives 2).
      Row("RecordOfFolderWithTrailingSeparator", Op::find_record, u"<S>\\sub\\",
          kErrorFileNotFound),
      Row("RecordOfFolderWithTrailingSeparatorExtended", Op::find_record,
          u"\\\\?\\<S>\\sub\\", kErrorFileNotFound),
      Row("RecordOfMissingFolderWithTrailingSeparator", Op::find_record,
          u"<S>\\missing\\", kErrorPathNotFound)
          .on_wine(kErrorFileNotFound, kWineMissingFolderRecord),
      Row("RecordOfMissingFolderWithTrailingSeparatorExtended", Op::find_record,
          u"\\\\?\\<S>\\missing\\", kErrorPathNotFound)
          .on_wine(kErrorFileNotFound, kWineMissingFolderRecord),
      Row("RecordOfDriveRoot", Op::find_record, u"C:\\", kErrorFileNotFound),

      // --- Links and junctions: tags in records and handles.
      Row("RecordOfFolderSymlink", Op::find_record, u"<S>\\link_dir",
          {0, "folder tag=A000000C"})
          .on_wine(kErrorFileNotFound, kNoLinks),
      Row("RecordOfFileSymlink", Op::find_record, u"<S>\\link_file",
          {0, "file tag=A000000C"})
          .on_wine(kErrorFileNotFound, kNoLinks),
      Row("RecordOfJunction", Op::find_record, u"<S>\\junction",
          {0, "folder tag=A0000003"})
          .on_wine(kErrorFileNotFound, kNoJunctions),
      Row("FolderSymlinkItself", Op::examine_no_follow, u"<S>\\link_dir",
          {0, "folder tag=A000000C"})
          .on_wine(kErrorFileNotFound, kNoLinks),
      Row("FolderSymlinkFollowed", Op::examine, u"<S>\\link_dir", {0, "folder"})
          .on_wine(kErrorFileNotFound, kNoLinks),
      Row("JunctionFollowed", Op::examine, u"<S>\\junction", {0, "folder"})
          .on_wine(kErrorFileNotFound, kNoJunctions),
      Row("DanglingSymlinkItself", Op::examine_no_follow, u"<S>\\dangling",
          {0, "file tag=A000000C"})
          .on_wine(kErrorFileNotFound, kNoLinks),
      Row("DanglingSymlinkFollowed", Op::examine, u"<S>\\dangling",
          kErrorFileNotFound),

      // --- Where writes land.
      Row("AppendOnlyAccessAppends", Op::write_at_open, u"<S>\\a.txt",
          {0, "abcxy"})
          .handles(append_only, all),
      Row("AppendDataAloneAppends", Op::write_at_open, u"<S>\\a.txt",
          {0, "abcxy"})
          .handles(kAppendData, all),
      Row("GenericWriteWritesAtOffsetZero", Op::write_at_open, u"<S>\\a.txt",
          {0, "xyc"})
          .handles(kGenericWrite, all),
      Row("WriteDataWritesAtOffsetZeroAlsoWithAppendData", Op::write_at_open,
          u"<S>\\a.txt", {0, "xyc"})
          .handles(kWriteData | kAppendData, all),
      Row("ReadOnlyFileRefusesAppending", Op::write_at_open, u"<S>\\ro.txt",
          kErrorAccessDenied)
          .on_wine_as_root({0, "roxy"}, "Wine run by root is denied nothing")
          .handles(append_only, all),

      // --- Share modes between handles: the second open's result. Wine's
      // kernel32/tests/file.c checks every pair of access and share modes on
      // Windows against its is_sharing_compatible, which leaves an open
      // without data access (the examined objects') out of the check; the
      // holder may be another process, as sharing is the file's.
      Row("TwoAppendersSharingAll", Op::second_open, u"<S>\\a.txt", 0)
          .handles(append_only, all, append_only, all),
      Row("TwoWritersWithoutSharing", Op::second_open, u"<S>\\a.txt",
          kErrorSharingViolation)
          .handles(kGenericWrite, 0, kGenericWrite, 0),
      Row("AttributesOnlyOpenBesideAHandleWithoutSharing", Op::second_open,
          u"<S>\\a.txt", 0)
          .handles(kGenericRead, 0, 0, all),
      Row("ReaderBesideAnAppender", Op::second_open, u"<S>\\a.txt", 0)
          .handles(append_only, all, kGenericRead, all),
      Row("ReaderSharingOnlyReadingBesideAnAppender", Op::second_open,
          u"<S>\\a.txt", kErrorSharingViolation)
          .handles(append_only, all, kGenericRead, kShareRead),
      Row("AppenderBesideAReaderSharingOnlyReading", Op::second_open,
          u"<S>\\a.txt", kErrorSharingViolation)
          .handles(kGenericRead, kShareRead, append_only, all),
      // The results file's open and its tail's read beside a holder that
      // shares nothing.
      Row("AppenderBesideAHandleWithoutSharing", Op::second_open, u"<S>\\a.txt",
          kErrorSharingViolation)
          .handles(kGenericRead, 0, append_only, all),
      Row("TailReaderBesideAHandleWithoutSharing", Op::second_open,
          u"<S>\\a.txt", kErrorSharingViolation)
          .handles(kGenericRead, 0, os::kAccessReadData, all),
      // --- Reading the last byte beside an append-only handle.
      Row("ReaderBesideAnAppenderReadsAtAnOffset", Op::read_end, u"<S>\\a.txt",
          {0, "c 38"})
          .handles(append_only, all, os::kAccessReadData, all),
      Row("AppendOnlyHandleGivesItsSizeButReadsNothing", Op::read_end,
          u"<S>\\a.txt", {kErrorAccessDenied, "read"})
          .handles(append_only, all),
      Row("RecordOfAFileHeldWithoutSharing", Op::find_while_held, u"<S>\\a.txt",
          a_txt)
          .handles(kGenericRead, 0),

      // --- Attributes without a handle: a link as itself.
      Row("AttributesOfFile", Op::attributes, u"<S>\\a.txt", a_txt),
      Row("AttributesOfFolder", Op::attributes, u"<S>\\sub", {0, "folder"}),
      Row("AttributesOfMissingFile", Op::attributes, u"<S>\\missing.txt",
          kErrorFileNotFound),
      Row("AttributesOfMissingFolder", Op::attributes, u"<S>\\missing\\a.txt",
          kErrorPathNotFound),
      Row("AttributesOfTrailingDotNamePlain", Op::attributes, u"<S>\\trail.",
          kErrorFileNotFound),
      Row("AttributesOfTrailingDotNameThroughExtended", Op::attributes,
          u"\\\\?\\<S>\\trail.", {0, "file 1"}),
      Row("AttributesOfFolderSymlink", Op::attributes, u"<S>\\link_dir",
          {0, "folder reparse"})
          .on_wine(kErrorFileNotFound, kNoLinks),
      Row("AttributesOfDanglingSymlink", Op::attributes, u"<S>\\dangling",
          {0, "file reparse"})
          .on_wine(kErrorFileNotFound, kNoLinks),
      Row("AttributesPastMaxPath", Op::attributes, u"<S>\\" QUELP_LONG_FILE,
          kErrorPathNotFound)
          .on_wine({0, "file 4"}, kNoMaxPath),
      Row("AttributesOfAFileHeldWithoutSharing", Op::attributes_while_held,
          u"<S>\\a.txt", a_txt)
          .handles(kGenericRead, 0),

      // --- What a handle is: the results file must be a disk file.
      Row("FileTypeOfFile", Op::file_type, u"<S>\\a.txt", {0, "disk"}),
      // GetFileType's documentation names no folder case; "disk" is what
      // Wine gives, not confirmed on Windows.
      Row("FileTypeOfFolder", Op::file_type, u"<S>\\sub", {0, "disk"}),

      // --- Known folders.
      Row("DesktopInsideTheProfile", Op::known_folders, u"",
          {0, "desktop in profile"}),
  };
}

std::u16string with_scratch(std::u16string_view path,
                            std::u16string_view scratch) {
  std::u16string result(path);
  const std::u16string_view mark = u"<S>";
  if (const std::size_t at = result.find(mark); at != std::u16string::npos) {
    result.replace(at, mark.size(), scratch);
  }
  return result;
}

std::string utf8(std::u16string_view text) {
  std::string out;
  for (const char16_t unit : text) {
    const auto c = static_cast<std::uint32_t>(unit);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {  // the rows hold no surrogates
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string hex(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// "file 3", "folder", "folder tag=A000000C": the tag is read only when the
// attributes say there is one.
std::string describe(std::uint32_t attributes, std::uint64_t size,
                     std::uint32_t tag) {
  const bool folder = (attributes & os::kAttributeDirectory) != 0;
  std::string text = folder ? "folder" : "file " + std::to_string(size);
  if ((attributes & os::kAttributeReparsePoint) != 0) {
    text = (folder ? "folder" : "file") + std::string(" tag=") + hex(tag);
  }
  return text;
}

// An open of the seam, closed at scope exit.
class Open {
 public:
  Open(os::Os& os, const std::u16string& path, std::uint32_t access,
       std::uint32_t share, std::uint32_t flags)
      : os_(os),
        error_(os.create_file(path.c_str(), access, share,
                              os::kCreateOpenExisting, flags, handle_)) {}
  ~Open() {
    if (handle_.valid()) os_.close_handle(handle_);
  }
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;
  [[nodiscard]] Win32Error error() const { return error_; }
  [[nodiscard]] os::RawHandle handle() const { return handle_; }

 private:
  os::Os& os_;
  os::RawHandle handle_;
  Win32Error error_;
};

Actual examine(os::Os& os, const std::u16string& path, bool follow) {
  const std::uint32_t flags =
      os::kFlagBackupSemantics | (follow ? 0 : os::kFlagOpenReparsePoint);
  const Open open(os, path, 0, os::kShareAll, flags);
  if (open.error() != os::kErrorSuccess) return {open.error(), {}};
  os::FileInformation info;
  if (const Win32Error error = os.file_information(open.handle(), info)) {
    return {error, "file_information"};
  }
  std::uint32_t attributes = 0;
  std::uint32_t tag = 0;
  if (const Win32Error error =
          os.attribute_tag(open.handle(), attributes, tag)) {
    return {error, "attribute_tag"};
  }
  return {0, describe(info.attributes,
                      os::combined_size(info.size_high, info.size_low), tag)};
}

// All records of a pattern; the first's error when there are none.
Actual list(os::Os& os, const std::u16string& pattern,
            std::vector<os::FindData>& records) {
  os::FindData data;
  os::RawHandle find;
  if (const Win32Error error = os.find_first(pattern.c_str(), data, find)) {
    return {error, {}};
  }
  Win32Error end = os::kErrorSuccess;
  do {
    records.push_back(data);
  } while ((end = os.find_next(find, data)) == os::kErrorSuccess);
  os.find_close(find);
  if (end != os::kErrorNoMoreFiles) return {end, "find_next"};
  return {};
}

Actual names(os::Os& os, const std::u16string& pattern) {
  std::vector<os::FindData> records;
  Actual actual = list(os, pattern, records);
  if (actual.error != os::kErrorSuccess) return actual;
  for (const os::FindData& record : records) {
    if (!actual.text.empty()) actual.text += '|';
    actual.text += utf8(record.file_name);
  }
  return actual;
}

Actual leading_dots(os::Os& os, const std::u16string& pattern) {
  std::vector<os::FindData> records;
  Actual actual = list(os, pattern, records);
  if (actual.error != os::kErrorSuccess) return actual;
  const bool dots = records.size() >= 2 &&
                    std::u16string_view(records[0].file_name) == u"." &&
                    std::u16string_view(records[1].file_name) == u"..";
  actual.text = dots ? "dots" : "no dots";
  return actual;
}

Actual record(os::Os& os, const std::u16string& path) {
  std::vector<os::FindData> records;
  Actual actual = list(os, path, records);
  if (actual.error != os::kErrorSuccess) return actual;
  const os::FindData& data = records.front();
  actual.text = describe(data.attributes,
                         os::combined_size(data.size_high, data.size_low),
                         data.reparse_tag);
  return actual;
}

Actual attributes(os::Os& os, const std::u16string& path) {
  os::FileInformation info;
  if (const Win32Error error = os.file_attributes(path.c_str(), info)) {
    return {error, {}};
  }
  const bool folder = (info.attributes & os::kAttributeDirectory) != 0;
  if ((info.attributes & os::kAttributeReparsePoint) != 0) {
    return {0, folder ? "folder reparse" : "file reparse"};
  }
  return {0, describe(info.attributes,
                      os::combined_size(info.size_high, info.size_low), 0)};
}

Actual full_path(os::Os& os, const std::u16string& path,
                 std::u16string_view scratch) {
  std::u16string buffer(1024, u'\0');
  Win32Error error = os::kErrorSuccess;
  const std::uint32_t length =
      os.full_path_name(path.c_str(), static_cast<std::uint32_t>(buffer.size()),
                        buffer.data(), error);
  if (length == 0) return {error, {}};
  buffer.resize(length);
  if (buffer.starts_with(scratch)) buffer.replace(0, scratch.size(), u"<S>");
  return {0, utf8(buffer)};
}

Actual write_at_open(Layer& layer, const std::u16string& path, const Row& row) {
  os::Os& os = layer.os();
  {
    const Open open(os, path, row.access, os::kShareAll, 0);
    if (open.error() != os::kErrorSuccess) return {open.error(), {}};
    std::uint32_t written = 0;
    if (const Win32Error error =
            os.write_file(open.handle(), "xy", 2, written)) {
      return {error, "write_file"};
    }
  }
  const std::u16string below =
      path.substr(layer.scratch().size() + 1);  // "<S>\" dropped
  return {0, layer.content(below)};
}

// What the results writer does to learn whether a file ends in LF.
Actual read_end(os::Os& os, const std::u16string& path, const Row& row) {
  const Open first(os, path, row.access, row.share, 0);
  if (first.error() != os::kErrorSuccess) return {first.error(), "first"};
  os::FileInformation info;
  if (const Win32Error error = os.file_information(first.handle(), info)) {
    return {error, "file_information"};
  }
  const std::uint64_t size = os::combined_size(info.size_high, info.size_low);
  std::optional<Open> second;
  os::RawHandle reader = first.handle();
  if (row.second_access != 0) {
    second.emplace(os, path, row.second_access, row.second_share, 0);
    if (second->error() != os::kErrorSuccess) {
      return {second->error(), "second"};
    }
    reader = second->handle();
  }
  char last = 0;
  std::uint32_t read = 0;
  if (const Win32Error error =
          os.read_file_at(reader, size - 1, &last, 1, read)) {
    return {error, "read"};
  }
  if (read != 1) return {0, "read " + std::to_string(read)};
  char past = 0;
  const Win32Error end = os.read_file_at(reader, size, &past, 1, read);
  return {0, std::string(1, last) + " " + std::to_string(end) +
                 (read != 0 ? " and a byte" : "")};
}

Actual known_folders(os::Os& os) {
  char16_t* profile = nullptr;
  char16_t* desktop = nullptr;
  const os::HResult profile_result =
      os.known_folder_path(os::KnownFolder::profile, profile);
  const os::HResult desktop_result =
      os.known_folder_path(os::KnownFolder::desktop, desktop);
  std::u16string profile_text(profile != nullptr ? profile : u"");
  std::u16string desktop_text(desktop != nullptr ? desktop : u"");
  os.task_mem_free(profile);
  os.task_mem_free(desktop);
  if (profile_result != os::kSOk || desktop_result != os::kSOk) {
    return {static_cast<Win32Error>(
                profile_result != os::kSOk ? profile_result : desktop_result),
            {}};
  }
  if (desktop_text == profile_text + u"\\Desktop") {
    return {0, "desktop in profile"};
  }
  return {0, utf8(desktop_text)};
}

}  // namespace

const std::vector<Row>& rows() {
  static const std::vector<Row> table = make_rows();
  return table;
}

Outcome expected(const Row& row, Platform platform, WindowsVersion version,
                 unsigned wine_major, std::string_view& reason) {
  reason = {};
  if (platform == Platform::windows) {
    if (version == WindowsVersion::windows11 && row.windows11) {
      reason = row.windows11_reason;
      return *row.windows11;
    }
    return row.windows;
  }
  if (wine_major >= 10 && row.wine10) {
    reason = row.wine10_reason;
    return *row.wine10;
  }
  if (platform == Platform::wine_as_root && row.wine_as_root) {
    reason = row.wine_as_root_reason;
    return *row.wine_as_root;
  }
  if (row.wine) {
    reason = row.wine_reason;
    return *row.wine;
  }
  return row.windows;
}

void make_fixture(Layer& layer) {
  layer.make_file(u"a.txt", "abc", false);
  layer.make_folder(u"sub");
  layer.make_file(u"sub\\b.txt", "b", false);
  layer.make_file(u"trail.", "t", false);
  layer.make_file(u"ro.txt", "ro", true);
  layer.make_folder(kLongFolder.substr(0, kLongFolder.find(u'\\')));
  layer.make_folder(kLongFolder);
  layer.make_file(kLongFile, "long", false);
  layer.make_link(u"link_file", u"a.txt", LinkKind::file_symlink);
  layer.make_link(u"link_dir", u"sub", LinkKind::folder_symlink);
  layer.make_link(u"junction", u"sub", LinkKind::junction);
  layer.make_link(u"dangling", u"missing.txt", LinkKind::file_symlink);
}

Actual run(Layer& layer, const Row& row) {
  os::Os& os = layer.os();
  const std::u16string scratch = layer.scratch();
  const std::u16string path = with_scratch(row.path, scratch);
  switch (row.op) {
    case Op::examine:
      return examine(os, path, true);
    case Op::examine_no_follow:
      return examine(os, path, false);
    case Op::list:
      return names(os, path);
    case Op::leading_dots:
      return leading_dots(os, path);
    case Op::find_record:
      return record(os, path);
    case Op::full_path:
      return full_path(os, path, scratch);
    case Op::write_at_open:
      return write_at_open(layer, path, row);
    case Op::second_open: {
      const Open first(os, path, row.access, row.share, 0);
      if (first.error() != os::kErrorSuccess) return {first.error(), "first"};
      const Open second(os, path, row.second_access, row.second_share, 0);
      return {second.error(), {}};
    }
    case Op::find_while_held: {
      const Open held(os, path, row.access, row.share, 0);
      if (held.error() != os::kErrorSuccess) return {held.error(), "held"};
      return record(os, path);
    }
    case Op::attributes:
      return attributes(os, path);
    case Op::attributes_while_held: {
      const Open held(os, path, row.access, row.share, 0);
      if (held.error() != os::kErrorSuccess) return {held.error(), "held"};
      return attributes(os, path);
    }
    case Op::read_end:
      return read_end(os, path, row);
    case Op::known_folders:
      return known_folders(os);
    case Op::file_type: {
      const Open open(os, path, 0, os::kShareAll, os::kFlagBackupSemantics);
      if (open.error() != os::kErrorSuccess) return {open.error(), {}};
      Win32Error error = os::kErrorSuccess;
      switch (os.file_type(open.handle(), error)) {
        case os::kFileTypeDisk:
          return {error, "disk"};
        case os::kFileTypeChar:
          return {error, "char"};
        case os::kFileTypePipe:
          return {error, "pipe"};
        default:
          return {error, "unknown"};
      }
    }
  }
  return {os::kErrorInvalidName, "unknown operation"};
}

}  // namespace quelp::testing::contract
