#include "results/results_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "paths/windows_form.h"
#include "results/result_line.h"
#include "results/results_tail.h"

namespace quelp {

std::optional<ResultsWriter> ResultsWriter::open(os::Os& os,
                                                 PathView results_path,
                                                 const ResultsFormat& format) {
  Path form;
  if (windows_form(os, results_path, form) != os::kErrorSuccess) {
    return std::nullopt;
  }
  os::FileHandle file(os);
  if (os.create_file(form.c_str(), os::kAccessAppendOnly, os::kShareAll,
                     os::kCreateOpenAlways, 0,
                     file.put()) != os::kErrorSuccess) {
    return std::nullopt;
  }
  // Lines written to a pipe or a device would go nowhere, or to whoever
  // reads it: the search is refused as for a file that cannot be opened.
  os::Win32Error error = os::kErrorSuccess;
  if (os.file_type(file.get(), error) != os::kFileTypeDisk) return std::nullopt;
  return ResultsWriter(os, std::move(form), std::move(file), format);
}

ResultsWriter::ResultsWriter(os::Os& os, Path form, os::FileHandle file,
                             const ResultsFormat& format)
    : os_(&os),
      form_(std::move(form)),
      file_(std::move(file)),
      guard_(os),
      buffer_(std::make_unique_for_overwrite<char[]>(kResultsBufferSize)),
      separator_(format.separator),
      shift_jis_(format.shift_jis),
      folder_part_(shift_jis_) {
  name_.reserve(1024);
}

bool ResultsWriter::write_hit(PathView hit_name, PathView hit_path) {
  if (!file_.valid()) return false;  // closed by an earlier failure
  // The path is its folder part and then, as a rule, the name again: the
  // name is encoded once for both places.
  const std::optional<std::size_t> start = name_start(hit_name, hit_path);
  const std::string* folder =
      folder_part_.encoded(hit_path.substr(0, start.value_or(hit_path.size())));
  // A line without a Shift_JIS form is dropped, which is no failure.
  if (folder == nullptr || !encode_field(hit_name, shift_jis_, name_)) {
    return true;
  }
  return put_line(*folder, {.leads = true, .ends_path = start.has_value()});
}

// The joined path is the parent's folder part, the same for every name, and
// then the name; that part never ends inside a surrogate pair, so the two
// encode into the bytes of the whole.
bool ResultsWriter::write_listed_hit(PathView hit_name, PathView parent_dir,
                                     PathView file_name,
                                     std::uint64_t folder_id) {
  if (!file_.valid()) return false;
  const std::string* folder =
      folder_part_.encoded_parent(parent_dir, folder_id);
  if (folder != nullptr) {
    switch (put_line_in_place(*folder, file_name, !hit_name.empty())) {
      case InPlace::put:
        return true;
      case InPlace::unencodable:
        return true;  // dropped, as below
      case InPlace::no_room:
        break;
    }
  }
  if (folder == nullptr || !encode_field(file_name, shift_jis_, name_)) {
    return true;
  }
  return put_line(*folder, {.leads = !hit_name.empty(), .ends_path = true});
}

// Most lines fit in the free space even at the most bytes their name can
// take: the name is then encoded straight into its place in the buffer and
// copied to the end of the path from there. Such a line would fit as it is
// in any case, so nothing is flushed that put_line would not flush.
ResultsWriter::InPlace ResultsWriter::put_line_in_place(
    const std::string& folder, PathView file_name, bool name_leads) {
  const std::size_t name_room = field_room(file_name.size(), shift_jis_);
  const std::size_t room = 2 * name_room + folder.size() + 2;
  if (room >= kResultsBufferSize || room > kResultsBufferSize - pending_) {
    return InPlace::no_room;
  }
  char* const line = buffer_.get() + pending_;
  char* const name = name_leads ? line : line + 1 + folder.size();
  const std::size_t name_bytes = encode_field_at(file_name, shift_jis_, name);
  if (name_bytes == kUnencodable) return InPlace::unencodable;
  char* cursor = name_leads ? line + name_bytes : line;
  *cursor++ = separator_;
  std::memcpy(cursor, folder.data(), folder.size());
  cursor += folder.size();
  if (name_leads) std::memcpy(cursor, line, name_bytes);
  cursor += name_bytes;
  *cursor++ = '\n';
  pending_ = static_cast<std::size_t>(cursor - buffer_.get());
  return InPlace::put;
}

bool ResultsWriter::finish() {
  const bool written = flush();
  file_.reset();
  guard_.close();
  pending_ = 0;
  return written;
}

// A line that fits in the free space is built in the buffer, also when it
// fills it exactly; a longer one flushes first, and a line of a whole
// buffer or more goes straight to the file behind the pending bytes.
bool ResultsWriter::put_line(const std::string& folder, NamePlaces places) {
  const std::size_t name_bytes = name_.size();
  const std::size_t lead_bytes = places.leads ? name_bytes : 0;
  const std::size_t size =
      lead_bytes + 1 + folder.size() + (places.ends_path ? name_bytes : 0) + 1;
  const std::size_t free = kResultsBufferSize - pending_;
  if (size > free && !flush()) return fail();
  char* out = buffer_.get() + pending_;
  if (size >= kResultsBufferSize) {
    line_.resize(size);
    out = line_.data();
  }
  char* cursor = out;
  std::memcpy(cursor, name_.data(), lead_bytes);
  cursor += lead_bytes;
  *cursor++ = separator_;
  std::memcpy(cursor, folder.data(), folder.size());
  cursor += folder.size();
  if (places.ends_path) {
    std::memcpy(cursor, name_.data(), name_bytes);
    cursor += name_bytes;
  }
  *cursor = '\n';
  if (size < kResultsBufferSize) {
    pending_ += size;
    return true;
  }
  return write_guarded(out, size) || fail();
}

bool ResultsWriter::flush() {
  if (!file_.valid()) return false;
  const bool written = pending_ == 0 || write_guarded(buffer_.get(), pending_);
  pending_ = 0;
  return written;
}

// Whole lines only, so that the writes of concurrent calls interleave line
// by line. A guard that cannot be had costs no line on Windows: the write
// goes ahead without it.
bool ResultsWriter::write_guarded(const char* data, std::size_t size) {
  const GuardHold hold(guard_, form_.c_str());
  // A fragment that a killed writer left keeps its own line: the call's
  // first line starts on a new one. Later writes follow whole lines.
  if (!tail_checked_) {
    tail_checked_ = true;
    if (ends_mid_line(*os_, file_.get(), guard_.reader()) &&
        !write_all("\n", 1)) {
      return false;
    }
  }
  return write_all(data, size);
}

// Each write continues where the last stopped; an error or a write of no
// bytes at all ends it.
bool ResultsWriter::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const auto chunk = static_cast<std::uint32_t>(
        std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
    std::uint32_t written = 0;
    if (os_->write_file(file_.get(), data, chunk, written) !=
            os::kErrorSuccess ||
        written == 0) {
      return false;
    }
    written = std::min(written, chunk);
    data += written;
    size -= written;
  }
  return true;
}

bool ResultsWriter::fail() {
  file_.reset();
  guard_.close();
  pending_ = 0;
  return false;
}

}  // namespace quelp
