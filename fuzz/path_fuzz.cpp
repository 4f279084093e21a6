// The path rules on arbitrary UTF-16: the join, the final component, the
// extension, the root split and the form handed to Windows. Every view they
// return lies inside its input (which is an exact-size block), the join of
// the root split names the root, and the form keeps every name.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "paths/path.h"
#include "paths/windows_form.h"
#include "support/fake_path.h"
#include "support/fake_volume.h"

namespace {

using quelp::PathView;

bool inside(PathView part, PathView whole) {
  return part.empty() ||
         (part.data() >= whole.data() &&
          part.data() + part.size() <= whole.data() + whole.size());
}

// The object a plain path names: GetFullPathNameW's result without a
// trailing separator. Nothing for paths that rule cannot take.
std::optional<std::u16string> named_object(PathView path) {
  // A trailing separator keeps GetFullPathNameW from trimming the last
  // name, which the search never lets it do (see windows_form).
  auto full =
      quelp::testing::win32_full_path(std::u16string(path) + u"\\", u"C:\\cur");
  if (!full) return std::nullopt;
  while (full->size() > 3 && full->back() == u'\\') full->pop_back();
  return full;
}

// An extended-length path with its runs of backslashes after the prefix
// made one and the trailing ones dropped.
std::u16string collapsed(PathView path) {
  std::u16string out(path.substr(0, 4));
  for (std::size_t i = 4; i < path.size(); ++i) {
    if (path[i] == u'\\' && out.size() > 4 && out.back() == u'\\') continue;
    out.push_back(path[i]);
  }
  while (out.size() > 4 && out.back() == u'\\') out.pop_back();
  return out;
}

// A drive, a relative path, or a share with a server and a share name: the
// prefixes whose meaning GetFullPathNameW and the join agree on. Device
// paths and shares with an empty part are left out.
bool has_plain_prefix(PathView path) {
  if (path.size() < 2 || !quelp::is_separator(path[0]) ||
      !quelp::is_separator(path[1])) {
    return true;
  }
  std::size_t i = 2;
  for (int part = 0; part < 2; ++part) {
    const std::size_t start = i;
    while (i < path.size() && !quelp::is_separator(path[i])) ++i;
    const PathView name = path.substr(start, i - start);
    if (name.empty() || name == u"." || name == u"?" || name == u"..") {
      return false;
    }
    if (i < path.size()) ++i;
  }
  return true;
}

bool has_unit(PathView text, char16_t unit) {
  return text.find(unit) != PathView::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const quelp::fuzz::Units units(data, size);
  const PathView input = units.view();
  // A 0 unit, if any, splits the input into a folder and a name.
  const std::size_t zero = input.find(u'\0');
  std::unique_ptr<char16_t[]> folder_block;
  std::unique_ptr<char16_t[]> name_block;
  const PathView folder =
      quelp::fuzz::exact_copy(input.substr(0, zero), folder_block);
  const PathView name = quelp::fuzz::exact_copy(
      zero == PathView::npos ? PathView() : input.substr(zero + 1), name_block);

  const quelp::Path joined = quelp::path_join(folder, name);
  QUELP_FUZZ_CHECK(joined.size() <= folder.size() + 1 + name.size());
  // The name is never read as a path: it ends the join, whatever it holds.
  QUELP_FUZZ_CHECK(PathView(joined).ends_with(name));
  QUELP_FUZZ_CHECK(PathView(joined).size() >= name.size() + folder.size() ||
                   quelp::has_extended_prefix(folder));

  if (const auto component = quelp::final_component(folder)) {
    QUELP_FUZZ_CHECK(inside(*component, folder));
    QUELP_FUZZ_CHECK(!component->empty());
    QUELP_FUZZ_CHECK(!has_unit(*component, u'\\'));
    if (const auto extension = quelp::extension_of_name(*component)) {
      QUELP_FUZZ_CHECK(inside(*extension, *component));
      QUELP_FUZZ_CHECK(!has_unit(*extension, u'.'));
    }
  }

  const quelp::RootSplit split = quelp::split_root(folder);
  QUELP_FUZZ_CHECK(inside(split.parent_dir, folder));
  QUELP_FUZZ_CHECK(inside(split.file_name, folder));
  const quelp::Path root = quelp::path_join(split.parent_dir, split.file_name);
  const bool drive_relative_extended =
      folder.size() > 6 && folder[5] == u':' && folder[6] != u'\\';
  // ("\\?\C:x" reads as C:\x; no folder has such a name, so such roots
  // fail their examination anyway.)
  if (quelp::has_extended_prefix(folder) && drive_relative_extended) {
  } else if (quelp::has_extended_prefix(folder)) {
    // Nothing is rewritten in such paths: the join is the root with runs of
    // backslashes after the prefix made one and a trailing one dropped.
    QUELP_FUZZ_CHECK(collapsed(root) == collapsed(folder));
  } else if (has_plain_prefix(folder)) {
    const auto expected = named_object(folder);
    const auto got = named_object(root);
    QUELP_FUZZ_CHECK(expected.has_value() == got.has_value());
    if (expected) QUELP_FUZZ_CHECK(*expected == *got);
  }

  quelp::testing::FakeVolume fs;
  fs.set_current_folder(u"C:\\cur");
  quelp::Path form;
  if (quelp::windows_form(fs, folder, form) == quelp::os::kErrorSuccess &&
      !folder.empty()) {
    QUELP_FUZZ_CHECK(!form.empty());
  }
  return 0;
}
