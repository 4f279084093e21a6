#include "paths/path.h"

#include <gtest/gtest.h>

#include <optional>

namespace quelp {
namespace {

struct JoinCase {
  PathView folder;
  PathView name;
  PathView joined;
};

class PathJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(PathJoin, KeepsTheNameInsideTheFolder) {
  const JoinCase& c = GetParam();
  EXPECT_EQ(path_join(c.folder, c.name), c.joined);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathJoin,
    ::testing::Values(
        // A name is never read as a path, whatever it looks like (Wine
        // lists such Unix names); an empty folder leaves the name alone.
        JoinCase{u"C:\\data", u"C:", u"C:\\data\\C:"},
        JoinCase{u"C:\\data", u"C:.f", u"C:\\data\\C:.f"},
        JoinCase{u"C:\\data", u"\\windows", u"C:\\data\\\\windows"},
        JoinCase{u"C:\\data", u"\\\\srv\\sh", u"C:\\data\\\\\\srv\\sh"},
        JoinCase{u"\\\\?\\C:\\d", u"C:", u"\\\\?\\C:\\d\\C:"},
        JoinCase{u"\\\\srv\\sh\\data", u"/x", u"\\\\srv\\sh\\data\\/x"},
        JoinCase{u"", u"C:\\", u"C:\\"},
        // Extended-length folders are tidied: one backslash per run.
        JoinCase{u"\\\\?\\C:\\\\data\\\\", u"a.txt", u"\\\\?\\C:\\data\\a.txt"},
        JoinCase{u"\\\\?\\C:\\", u"a.txt", u"\\\\?\\C:\\a.txt"},
        JoinCase{u"\\\\?\\C:\\a/b", u"c", u"\\\\?\\C:\\a/b\\c"},
        JoinCase{u"\\\\?\\UNC\\srv\\sh\\", u"c", u"\\\\?\\UNC\\srv\\sh\\c"},
        // Runs anywhere in a long folder: right after the prefix, across
        // the eight-unit steps the folder is searched in, and at its end.
        JoinCase{u"\\\\?\\\\\\C:\\d", u"n", u"\\\\?\\\\C:\\d\\n"},
        JoinCase{u"\\\\?\\C:\\abcdefg\\\\hijklmn\\\\\\opqrstuvwxyz\\\\", u"n",
                 u"\\\\?\\C:\\abcdefg\\hijklmn\\opqrstuvwxyz\\n"},
        JoinCase{u"\\\\?\\C:\\abcdefghijklmnopqrstu\\\\v", u"n",
                 u"\\\\?\\C:\\abcdefghijklmnopqrstu\\v\\n"},
        // Otherwise one backslash between, unless one is there already.
        JoinCase{u"C:\\data", u"a.txt", u"C:\\data\\a.txt"},
        JoinCase{u"C:\\data\\", u"a.txt", u"C:\\data\\a.txt"},
        JoinCase{u"C:\\data/", u"a.txt", u"C:\\data/a.txt"},
        JoinCase{u"C:", u"a.txt", u"C:a.txt"},
        JoinCase{u"", u"a.txt", u"a.txt"},
        JoinCase{u"..\\.\\Up", u"a", u"..\\.\\Up\\a"}));

struct ComponentCase {
  PathView path;
  std::optional<PathView> component;
};

class FinalComponent : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(FinalComponent, IsTheLastName) {
  const ComponentCase& c = GetParam();
  EXPECT_EQ(final_component(c.path), c.component);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FinalComponent,
    ::testing::Values(
        ComponentCase{u"C:\\data\\a.txt", u"a.txt"},
        ComponentCase{u"C:\\data\\", u"data"},
        ComponentCase{u"C:\\data\\.", u"data"},
        ComponentCase{u"C:\\data/./", u"data"}, ComponentCase{u"a", u"a"},
        ComponentCase{u"C:data", u"data"},
        ComponentCase{u"\\\\?\\C:\\data\\", u"data"},
        ComponentCase{u"\\\\?\\C:\\a/b", u"a/b"},
        // None for "..", "." and bare roots.
        ComponentCase{u"C:\\data\\..", std::nullopt},
        ComponentCase{u".", std::nullopt}, ComponentCase{u"./", std::nullopt},
        ComponentCase{u"\\\\?\\C:\\data\\.", std::nullopt},
        ComponentCase{u"C:\\", std::nullopt},
        ComponentCase{u"C:", std::nullopt}, ComponentCase{u"\\", std::nullopt},
        ComponentCase{u"\\\\server\\share\\", std::nullopt},
        ComponentCase{u"\\\\?\\C:\\", std::nullopt},
        ComponentCase{u"\\\\?\\UNC\\server\\share", std::nullopt},
        ComponentCase{u"", std::nullopt}));

struct ExtensionCase {
  PathView name;
  std::optional<PathView> extension;
};

class Extension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(Extension, IsWhatFollowsTheLastDot) {
  const ExtensionCase& c = GetParam();
  EXPECT_EQ(extension_of_name(c.name), c.extension);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Extension,
    ::testing::Values(ExtensionCase{u"report.txt", u"txt"},
                      ExtensionCase{u"archive.tar.gz", u"gz"},
                      ExtensionCase{u"..txt", u"txt"},
                      ExtensionCase{u"notes.", u""},
                      ExtensionCase{u"README", std::nullopt},
                      ExtensionCase{u".profile", std::nullopt},
                      ExtensionCase{u"Photo.JPG", u"JPG"}));

struct SplitCase {
  PathView root;
  PathView parent_dir;
  PathView file_name;
};

class SplitRoot : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitRoot, JoinsBackToTheRoot) {
  const SplitCase& c = GetParam();
  const RootSplit split = split_root(c.root);
  EXPECT_EQ(split.parent_dir, c.parent_dir);
  EXPECT_EQ(split.file_name, c.file_name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitRoot,
    ::testing::Values(
        SplitCase{u"C:\\data\\", u"C:\\", u"data"},
        SplitCase{u"C:\\work\\data", u"C:\\work", u"data"},
        SplitCase{u"C:\\work\\\\data", u"C:\\work", u"data"},
        SplitCase{u"C:data", u"C:", u"data"},
        SplitCase{u"\\data", u"\\", u"data"}, SplitCase{u"data", u"", u"data"},
        SplitCase{u"\\\\srv\\sh\\data", u"\\\\srv\\sh\\", u"data"},
        SplitCase{u"\\\\?\\C:\\data", u"\\\\?\\C:\\", u"data"},
        SplitCase{u"C:\\", u"", u"C:\\"}, SplitCase{u".", u"", u"."},
        SplitCase{u"..\\..", u"", u"..\\.."},
        SplitCase{u"\\\\srv\\sh", u"", u"\\\\srv\\sh"},
        // A "." in front of the name names nothing, unless it comes first
        // or the path is extended-length.
        SplitCase{u"C:\\t\\.\\data", u"C:\\t", u"data"},
        SplitCase{u"C:\\t\\./.\\data", u"C:\\t", u"data"},
        SplitCase{u"C:\\.\\data", u"C:\\", u"data"},
        SplitCase{u".\\data", u".", u"data"},
        SplitCase{u"C:.\\data", u"C:.", u"data"},
        SplitCase{u"..\\data", u"..", u"data"},
        SplitCase{u"\\\\?\\C:\\t\\.\\data", u"\\\\?\\C:\\t\\.", u"data"}));

}  // namespace
}  // namespace quelp
