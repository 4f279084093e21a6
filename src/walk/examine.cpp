#include "walk/examine.h"

#include "os/handles.h"
#include "paths/path.h"
#include "paths/windows_form.h"

namespace quelp {
namespace {

using os::Result;
using os::Win32Error;

Result<FileFacts> facts_from_handle(os::Os& os, const os::FileHandle& file) {
  os::FileInformation info;
  if (const Win32Error error = os.file_information(file.get(), info)) {
    return Result<FileFacts>::failure(error);
  }
  FileFacts facts{info.attributes,
                  os::combined_size(info.size_high, info.size_low), 0};
  if ((facts.attributes & os::kAttributeReparsePoint) != 0) {
    std::uint32_t tag_attributes = 0;
    if (const Win32Error error =
            os.attribute_tag(file.get(), tag_attributes, facts.reparse_tag)) {
      return Result<FileFacts>::failure(error);
    }
  }
  return facts;
}

// The name under which FindFirstFileExW gives the record of `form`: the form
// without its trailing separators, which that call refuses ("X:\dir\" fails
// where "X:\dir" gives the folder's record). False for a drive or share root,
// which has no record in any listing. In an extended-length form only '\'
// separates.
bool record_name(const Path& form, Path& name) {
  const bool extended = has_extended_prefix(form);
  const std::size_t prefix = prefix_length(form);
  std::size_t end = form.size();
  while (end > prefix &&
         (extended ? form[end - 1] == u'\\' : is_separator(form[end - 1]))) {
    --end;
  }
  if (end == prefix) return false;
  name.assign(form, 0, end);
  return true;
}

// The listing record of the path itself, for objects that refuse an open.
// A root has none: it keeps the open's error.
Result<FileFacts> facts_from_listing(os::Os& os, const Path& form, Links links,
                                     Win32Error open_error) {
  Path name;
  if (!record_name(form, name)) return Result<FileFacts>::failure(open_error);
  os::FindData data;
  os::FindHandle find(os);
  if (os.find_first(name.c_str(), data, find.put()) != os::kErrorSuccess) {
    return Result<FileFacts>::failure(open_error);
  }
  FileFacts facts{data.attributes,
                  os::combined_size(data.size_high, data.size_low), 0};
  if ((facts.attributes & os::kAttributeReparsePoint) != 0) {
    facts.reparse_tag = data.reparse_tag;
  }
  if (links == Links::follow && facts.is_symlink()) {
    return Result<FileFacts>::failure(open_error);
  }
  return facts;
}

// Opens `form`, the form of `path`, and reads its facts.
Result<FileFacts> examine_form(os::Os& os, PathView path, const Path& form,
                               Links links) {
  std::uint32_t flags = os::kFlagBackupSemantics;
  if (links == Links::not_followed) flags |= os::kFlagOpenReparsePoint;
  os::FileHandle file(os);
  const Win32Error error =
      os.create_file(form.c_str(), 0, os::kShareAll, os::kCreateOpenExisting,
                     flags, file.put());
  if (error == os::kErrorSuccess) return facts_from_handle(os, file);
  if (error == os::kErrorAccessDenied || error == os::kErrorSharingViolation) {
    return facts_from_listing(os, form, links, error);
  }
  if (error == os::kErrorCantAccessFile && links == Links::follow) {
    const auto itself = examine_path(os, path, Links::not_followed);
    if (itself.ok() && !itself->is_symlink()) return itself;
  }
  return Result<FileFacts>::failure(error);
}

}  // namespace

Result<FileFacts> examine_path(os::Os& os, PathView path, Links links) {
  Path form;
  if (const Win32Error error = windows_form(os, path, form)) {
    return Result<FileFacts>::failure(error);
  }
  return examine_form(os, path, form, links);
}

Result<FileFacts> examine_object(os::Os& os, PathView path) {
  Path form;
  if (const Win32Error error = windows_form(os, path, form)) {
    return Result<FileFacts>::failure(error);
  }
  os::FileInformation info;
  if (os.file_attributes(form.c_str(), info) == os::kErrorSuccess &&
      (info.attributes & os::kAttributeReparsePoint) == 0) {
    return FileFacts{info.attributes,
                     os::combined_size(info.size_high, info.size_low), 0};
  }
  return examine_form(os, path, form, Links::not_followed);
}

}  // namespace quelp
