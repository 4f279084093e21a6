#include "filter/entry_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "paths/path.h"
#include "support/fake_volume.h"
#include "support/text_util.h"

namespace quelp {
namespace {

using testing::CallKind;
using testing::FakeVolume;

enum class Kind { file, folder, folder_link, file_link, junction, missing };

struct JudgeCase {
  const char* what;
  std::u16string parent;
  std::u16string name;
  Kind kind = Kind::file;
  std::uint64_t size = 0;
  std::uint64_t depth = 1;
  // The filter options.
  bool include_dirs = false;
  std::optional<std::string> ext;
  std::optional<std::string> keyword;
  std::int32_t min_mib = -1;
  // The outcome: no hit, or the hit's name (UTF-8) and path.
  bool hit = false;
  std::string hit_name = "";
  std::u16string hit_path = u"";
};

void PrintTo(const JudgeCase& c, std::ostream* out) { *out << c.what; }

void add_object(FakeVolume& fs, const JudgeCase& c) {
  if (c.parent.empty()) return;  // a root entry needs no object here
  const Path path = path_join(c.parent, c.name);
  switch (c.kind) {
    case Kind::file:
      fs.add_file(path, c.size);
      break;
    case Kind::folder:
      fs.add_folder(path);
      break;
    case Kind::folder_link:
      fs.add_folder(u"C:\\target");
      fs.add_symlink(path, u"C:\\target", true).size = c.size;
      break;
    case Kind::file_link:
      fs.add_symlink(path, u"C:\\gone", false).size = c.size;
      break;
    case Kind::junction:
      fs.add_junction(path, u"C:\\gone");
      break;
    case Kind::missing:
      break;
  }
}

// As the walk makes it: system calls take the root entry's own path, and
// the folder of every other entry. `root_path` holds the root's.
WalkEntry entry_for(FakeVolume& fs, const JudgeCase& c, Path& root_path) {
  const bool is_dir = c.kind == Kind::folder || c.kind == Kind::folder_link ||
                      c.kind == Kind::junction;
  const bool is_symlink = c.kind == Kind::folder_link ||
                          c.kind == Kind::file_link || c.kind == Kind::junction;
  root_path = path_join(c.parent, c.name);
  return WalkEntry(fs, c.parent, c.depth == 0 ? PathView(root_path) : c.parent,
                   c.name, c.depth, is_dir, is_symlink);
}

class Judge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(Judge, DecidesHitsInItsFixedOrder) {
  const JudgeCase& c = GetParam();
  FakeVolume fs;
  add_object(fs, c);
  FilterOptions options;
  options.include_dirs = c.include_dirs;
  options.ext_filter = c.ext;
  options.name_keyword = c.keyword;
  options.min_size_mib = c.min_mib;
  EntryFilter filter(options);
  const std::size_t opens = fs.count(CallKind::create_file);
  const std::size_t queried = fs.count(CallKind::file_attributes);

  Hit hit;
  hit.hit_path = u"untouched";
  Path root_path;
  ASSERT_EQ(filter.judge_entry(entry_for(fs, c, root_path), hit), c.hit);
  if (c.kind == Kind::folder && !c.include_dirs) {
    // Rejected before any path was built.
    EXPECT_EQ(hit.hit_path, u"untouched");
  }
  if (c.hit) {
    EXPECT_EQ(testing::utf8(hit.hit_name), c.hit_name);
    // Below the root the folder and the name stay apart, for the writer to
    // join; the root's path is whole.
    EXPECT_EQ(hit.listed, c.depth != 0);
    const Path path =
        hit.listed ? path_join(hit.parent_dir, hit.file_name) : hit.hit_path;
    EXPECT_EQ(testing::utf8(path), testing::utf8(c.hit_path));
    // The name is the end of the path, not a copy.
    const PathView end = hit.listed ? hit.file_name : PathView(hit.hit_path);
    if (!hit.hit_name.empty()) {
      EXPECT_EQ(hit.hit_name.data() + hit.hit_name.size(),
                end.data() + end.size());
    }
  }
  // At most one metadata query, and none without the size test.
  // Each metadata query begins with one attribute query.
  const std::size_t queries = fs.count(CallKind::file_attributes) - queried;
  EXPECT_LE(queries, c.min_mib == -1 ? 0u : 1u);
  if (c.min_mib == -1) {
    EXPECT_EQ(fs.count(CallKind::create_file), opens);
  }
}

constexpr std::uint64_t kMib = 1 << 20;
const std::u16string kLone = {char16_t(0xD800)};

JudgeCase file(const char* what, std::u16string name) {
  JudgeCase c;
  c.what = what;
  c.parent = u"C:\\d";
  c.name = std::move(name);
  return c;
}

JudgeCase with(JudgeCase c, Kind kind) {
  c.kind = kind;
  return c;
}
JudgeCase dirs(JudgeCase c) {
  c.include_dirs = true;
  return c;
}
JudgeCase ext(JudgeCase c, std::string e) {
  c.ext = std::move(e);
  return c;
}
JudgeCase keyword(JudgeCase c, std::string k) {
  c.keyword = std::move(k);
  return c;
}
JudgeCase min_mib(JudgeCase c, std::int32_t m, std::uint64_t size) {
  c.min_mib = m;
  c.size = size;
  return c;
}
JudgeCase no_hit(JudgeCase c) {
  c.hit = false;
  return c;
}
JudgeCase hit(JudgeCase c, std::string name) {
  c.hit = true;
  c.hit_name = std::move(name);
  c.hit_path = path_join(c.parent, c.name);
  return c;
}
JudgeCase at(JudgeCase c, std::u16string path) {
  c.hit_path = std::move(path);
  return c;
}
JudgeCase root(const char* what, std::u16string parent, std::u16string name,
               std::string hit_name, std::u16string hit_path) {
  JudgeCase c;
  c.what = what;
  c.parent = std::move(parent);
  c.name = std::move(name);
  c.kind = Kind::folder;
  c.depth = 0;
  c.include_dirs = true;
  c.hit = true;
  c.hit_name = std::move(hit_name);
  c.hit_path = std::move(hit_path);
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, Judge,
    ::testing::Values(
        no_hit(with(file("folder without include_dirs", u"data"),
                    Kind::folder)),
        hit(dirs(with(file("folder with include_dirs", u"data"), Kind::folder)),
            "data"),
        hit(min_mib(dirs(with(file("size test skips folders", u"data"),
                              Kind::folder)),
                    100, 0),
            "data"),
        hit(min_mib(dirs(with(file("even an impossible size", u"data"),
                              Kind::folder)),
                    -2, 0),
            "data"),
        no_hit(ext(dirs(with(file("no folder with an extension", u"data.bak"),
                             Kind::folder)),
                   "bak")),
        no_hit(ext(dirs(with(file("nor with the empty one", u"data."),
                             Kind::folder)),
                   "")),
        hit(ext(with(file("a junction is no plain folder", u"data.bak"),
                     Kind::junction),
                "bak"),
            "data.bak"),
        hit(with(file("folder link without include_dirs", u"l"),
                 Kind::folder_link),
            "l"),
        hit(with(file("file link", u"l.txt"), Kind::file_link), "l.txt")));

INSTANTIATE_TEST_SUITE_P(
    Extensions, Judge,
    ::testing::Values(
        hit(ext(file("upper-case extension", u"Photo.JPG"), "jpg"),
            "Photo.JPG"),
        no_hit(ext(file("filter is not lower-cased", u"Photo.JPG"), "JPG")),
        no_hit(ext(file("a dot in the filter stays", u"Photo.jpg"), ".jpg")),
        hit(ext(file("last dot only", u"archive.tar.gz"), "gz"),
            "archive.tar.gz"),
        no_hit(ext(file("never two extensions", u"archive.tar.gz"), "tar.gz")),
        no_hit(ext(file("no dot", u"README"), "")),
        no_hit(ext(file("leading dot only", u".profile"), "profile")),
        hit(ext(file("empty filter, trailing dot", u"notes."), ""), "notes."),
        no_hit(ext(file("empty filter, real extension", u"notes.txt"), "")),
        hit(ext(file("only ASCII is lower-cased", u"x.\u00c4B"),
                "\xC3\x84"
                "b"),
            "x.\xC3\x84"
            "B"),
        no_hit(ext(file("no Unicode folding", u"x.\u00c4B"),
                   "\xC3\xA4"
                   "b")),
        // Units whose low byte is an ASCII letter, against ASCII filters.
        no_hit(ext(file("no unit past ASCII is a letter", u"x.\u0161"), "a")),
        no_hit(ext(file("nor is a full-width one", u"x.\uFF21b"), "ab")),
        hit(ext(file("surrogate before the dot", u"a" + kLone + u".txt"),
                "txt"),
            ""),
        no_hit(ext(file("surrogate in the extension", u"a.t" + kLone),
                   "t\xEF\xBF\xBD"))));

INSTANTIATE_TEST_SUITE_P(
    Keywords, Judge,
    ::testing::Values(
        hit(keyword(file("case counts", u"Report2024.pdf"), "Report"),
            "Report2024.pdf"),
        no_hit(keyword(file("case counts, no hit", u"report.pdf"), "Report")),
        hit(keyword(file("extension is part of the name", u"manual.pdf"),
                    "pdf"),
            "manual.pdf"),
        no_hit(keyword(file("upper-case name", u"MANUAL.PDF"), "pdf")),
        hit(keyword(file("the whole name", u"a.txt"), "a.txt"), "a.txt"),
        no_hit(keyword(file("one byte longer", u"a.txt"), "a.txtx")),
        no_hit(keyword(file("names hold no backslash", u"a.txt"), "d\\a")),
        hit(keyword(file("empty keyword", u"a.txt"), ""), "a.txt"),
        hit(keyword(ext(file("extension lower-cased, keyword not", u"a.TXT"),
                        "txt"),
                    "TXT"),
            "a.TXT"),
        no_hit(keyword(ext(file("extension lower-cased, keyword not", u"a.txt"),
                           "txt"),
                       "TXT")),
        hit(file("unpaired surrogate: empty name", u"x" + kLone), ""),
        no_hit(keyword(file("unpaired surrogate never has a keyword",
                            u"x" + kLone),
                       "x"))));

INSTANTIATE_TEST_SUITE_P(
    Sizes, Judge,
    ::testing::Values(
        hit(min_mib(file("exactly the threshold", u"f"), 1, kMib), "f"),
        no_hit(min_mib(file("one byte short", u"f"), 1, kMib - 1)),
        hit(min_mib(file("zero passes every file", u"f"), 0, 0), "f"),
        no_hit(min_mib(with(file("a vanished file fails the query", u"f"),
                            Kind::missing),
                       0, 0)),
        hit(with(file("no query without the size test", u"f"), Kind::missing),
            "f"),
        no_hit(min_mib(file("other negatives reject files", u"f"), -2,
                       1ULL << 62)),
        no_hit(min_mib(file("the link's own size counts", u"l"), 1, 10)),
        hit(min_mib(with(file("the link's own size counts", u"l"),
                         Kind::file_link),
                    1, kMib),
            "l")));

// Names Wine lists from Unix names: each stays one name inside its folder.
INSTANTIATE_TEST_SUITE_P(
    ListedNamesThatLookLikePaths, Judge,
    ::testing::Values(
        at(hit(with(file("a drive designator", u"C:"), Kind::missing), "C:"),
           u"C:\\d\\C:"),
        at(hit(ext(with(file("a drive-relative name", u"C:.f"), Kind::missing),
                   "f"),
               "C:.f"),
           u"C:\\d\\C:.f"),
        at(hit(with(file("a rooted name", u"\\windows"), Kind::missing),
               "\\windows"),
           u"C:\\d\\\\windows"),
        at(hit(keyword(with(file("a backslash inside", u"back\\slash.txt"),
                            Kind::missing),
                       "back"),
               "back\\slash.txt"),
           u"C:\\d\\back\\slash.txt"),
        at(hit(ext(with(file("a share-like name", u"\\\\srv\\s.txt"),
                        Kind::missing),
                   "txt"),
               "\\\\srv\\s.txt"),
           u"C:\\d\\\\\\srv\\s.txt")));

INSTANTIATE_TEST_SUITE_P(
    Roots, Judge,
    ::testing::Values(
        root("root given as C:\\data\\", u"C:\\", u"data", "data", u"C:\\data"),
        root("drive root", u"", u"C:\\", "", u"C:\\"),
        root("relative dot root", u"", u".", "", u"."),
        no_hit(keyword(root("drive root has no name", u"", u"C:\\", "", u""),
                       "C"))));

TEST(Judge, KeepsForwardSlashesOfTheRoot) {
  FakeVolume fs;
  fs.add_file(u"C:\\data\\a.txt");
  EntryFilter filter(FilterOptions{});
  Hit hit;
  ASSERT_TRUE(filter.judge_entry(
      WalkEntry(fs, u"C:\\data/", u"C:\\data/", u"a.txt", 1, false, false),
      hit));
  ASSERT_TRUE(hit.listed);
  EXPECT_EQ(path_join(hit.parent_dir, hit.file_name), u"C:\\data/a.txt");
}

}  // namespace
}  // namespace quelp
