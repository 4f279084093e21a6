// Whole searches over fuzz-built trees on the fake volume, with fuzzed
// arguments, a cancel and one failing system call: every run ends with a
// documented status, releases everything, and leaves whole lines that match
// its count.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "quelp.h"
#include "search/search.h"
#include "support/fake_volume.h"

namespace {

using quelp::testing::FakeVolume;
using quelp::testing::kCsv;
using quelp::testing::kTxt;

const std::u16string& name_at(std::uint8_t index) {
  static const std::vector<std::u16string> names = {
      u"a", u"b.txt", u"C.TXT", u".d", u"node_modules", u"AppData", u"con",
      u"nul.txt", u"trail.", u"sp ", u"\u3042.txt", u"caf\u00e9.txt",
      std::u16string(u"lone") + char16_t(0xDC00), u"x,y", u"semi;colon", u"...",
      u"com1", u"deep", std::u16string(200, u'L'), u"e.jpg",
      // Unix names that Wine lists as they are; no Win32 path spells them.
      u"C:", u"\\windows", u"C:.f", u"a:b.txt", u"x\\y", u"\\\\s\\h"};
  return names[index % names.size()];
}

bool is_unix_only_name(std::u16string_view name) {
  return name.find_first_of(u":\\") != std::u16string_view::npos;
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  [[nodiscard]] bool done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

bool documented(std::int32_t status) {
  return status >= 0 || status == QUELP_STATUS_BAD_ROOT ||
         status == QUELP_STATUS_NO_PROFILE ||
         status == QUELP_STATUS_NO_DESKTOP ||
         status == QUELP_STATUS_OPEN_FAILED ||
         status == QUELP_STATUS_WRITE_FAILED ||
         status == QUELP_STATUS_FINISH_FAILED;
}

void build(FakeVolume& fs, Reader& in) {
  std::vector<std::u16string> folders = {u"C:\\r"};
  fs.add_folder(u"C:\\r");
  for (int op = 0; op < 64 && !in.done(); ++op) {
    const std::uint8_t kind = in.next();
    const std::u16string& parent = folders[in.next() % folders.size()];
    const std::u16string& name = name_at(in.next());
    if (is_unix_only_name(name)) {
      const bool taken = std::any_of(
          fs.node(parent).children().begin(), fs.node(parent).children().end(),
          [&name](const auto& child) { return child->name() == name; });
      if (!taken) fs.add_unix_named(parent, name, kind % 2 == 0);
      continue;
    }
    const std::u16string path = parent + u"\\" + name;
    if (fs.exists(path)) continue;
    switch (kind % 7) {
      case 0:
        fs.add_folder(path);
        folders.push_back(path);
        break;
      case 1:
        fs.add_file(path, std::uint64_t{kind} << 16);
        break;
      case 2:
        fs.add_junction(path, folders[kind % folders.size()]);
        break;
      case 3:
        fs.add_symlink(path, u"..", true);
        break;
      case 4:
        fs.add_symlink(path, u"C:\\nowhere", kind % 2 == 0);
        break;
      case 5:
        fs.add_file(path, 3 << 20).vanishes_after_listing = true;
        break;
      default:
        fs.add_file(path, 5 << 20).held_without_sharing = true;
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Reader in(data, size);
  const std::uint8_t flags = in.next();
  const std::uint8_t fault_at = in.next();
  const std::uint8_t fault_error = in.next();
  const std::uint8_t cancel_at = in.next();

  FakeVolume fs;
  fs.add_file_with_content(kTxt, "earlier\tC:\\old\n");
  build(fs, in);
  namespace os = quelp::os;
  static constexpr os::Win32Error kErrors[] = {
      os::kErrorFileNotFound,       os::kErrorPathNotFound,
      os::kErrorAccessDenied,       os::kErrorNoMoreFiles,
      os::kErrorSharingViolation,   os::kErrorUnexpectedNetwork,
      os::kErrorDiskFull,           os::kErrorInvalidName,
      os::kErrorFilenameExcedRange, os::kErrorCantAccessFile,
      os::kErrorLockViolation};
  if (fault_at != 0) {
    fs.fail_call(fault_at, kErrors[fault_error % std::size(kErrors)]);
  }
  if ((fault_error & 0x80) != 0) fs.limit_write(fault_error & 3, fault_at);

  std::int32_t cancel = 0;
  if ((flags & 0x10) != 0) {
    fs.set_fault_hook(
        [&cancel, cancel_at, calls = 0](const quelp::testing::Call&) mutable {
          if (++calls == cancel_at) cancel = 1;
          return quelp::os::kErrorSuccess;
        });
  }
  quelp::SearchArguments args;
  args.method = quelp::testing::kMethod;
  args.root_dir = (flags & 0x80) != 0 ? u"r" : u"C:\\r";
  args.ext_filter = (flags & 0x20) != 0 ? u"txt" : nullptr;
  args.name_keyword = (flags & 0x40) != 0 ? u"a" : nullptr;
  args.min_size_mib = (flags & 0x02) != 0 ? 1 : -1;
  args.csv_output = (flags & 0x04) != 0 ? 1 : 0;
  args.sjis_output = (flags & 0x01) != 0 ? 1 : 0;
  args.include_dirs = (flags & 0x08) != 0 ? 1 : 0;
  args.cancel_flag = &cancel;
  const std::int32_t status = quelp::search(fs, args);
  fs.set_fault_hook(nullptr);

  QUELP_FUZZ_CHECK(documented(status));
  QUELP_FUZZ_CHECK(fs.open_handles() == 0);
  QUELP_FUZZ_CHECK(fs.outstanding_strings() == 0);
  QUELP_FUZZ_CHECK(fs.held_locks() == 0);
  QUELP_FUZZ_CHECK(fs.misuse().empty());

  const std::u16string_view file = args.csv_output == 0 ? kTxt : kCsv;
  std::string added;
  if (fs.exists(file)) {
    added = fs.content(file);
    if (file == kTxt) {
      QUELP_FUZZ_CHECK(added.starts_with("earlier\tC:\\old\n"));
      added.erase(0, 15);
    }
  }
  std::size_t lines = 0;
  for (const char byte : added) lines += byte == '\n' ? 1 : 0;
  // No name leads the walk out of the root's tree.
  const std::string root = (flags & 0x80) != 0 ? "r" : "C:\\r";
  const std::string inside = (args.csv_output == 0 ? "\t" : ",") + root;
  for (std::size_t start = 0, end = 0;
       (end = added.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line =
        std::string_view(added).substr(start, end - start);
    QUELP_FUZZ_CHECK(line.find(inside + "\\") != std::string_view::npos ||
                     line.ends_with(inside));
  }
  const bool whole = added.empty() || added.back() == '\n';
  if (status >= 0) {
    QUELP_FUZZ_CHECK(whole);
    if (args.sjis_output == 1) {
      QUELP_FUZZ_CHECK(lines <= static_cast<std::size_t>(status));
    } else {
      QUELP_FUZZ_CHECK(lines == static_cast<std::size_t>(status));
    }
  } else if (status != QUELP_STATUS_WRITE_FAILED &&
             status != QUELP_STATUS_FINISH_FAILED) {
    QUELP_FUZZ_CHECK(added.empty());
  }
  return 0;
}
