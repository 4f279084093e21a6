// quelp.dll as a host sees it: loaded at run time, called through the
// exported pointer. Suites whose names start with Desktop look at the
// prefix's Desktop and run one at a time (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "quelp.h"
#include "windows/desktop_fixture.h"
#include "windows/win_support.h"

namespace quelp::wintest {
namespace {

TEST(DllExportTest, NameAndOrdinalOneGiveTheSameFunction) {
  Library dll(dll_path());
  ASSERT_NE(dll.get(), nullptr)
      << "LoadLibraryW failed with error " << GetLastError() << " for "
      << narrow(dll_path());
  const SearchQuelp by_name = dll.search_quelp("search_quelp");
  const SearchQuelp by_ordinal = dll.search_quelp(WORD{1});
  ASSERT_NE(by_name, nullptr);
  EXPECT_EQ(by_name, by_ordinal);
}

// Loads the DLL and notes the Desktop's listing, so that a test can show
// that a call left the Desktop as it was.
class DesktopCallTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    desktop_before_ = list_folder(desktop_);
  }

  // Nothing on the Desktop was created, written or removed.
  void ExpectDesktopUntouched() const {
    EXPECT_EQ(list_folder(desktop_), desktop_before_);
  }

  std::vector<ListedEntry> desktop_before_;
};

struct BadMethod {
  const char* label;
  const wchar_t* method;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const BadMethod& value, std::ostream* out) { *out << value.label; }

// Each holds 19 units unless its label says otherwise, so that only the
// rule in its label rejects it.
const BadMethod kBadMethods[] = {
    {"Null", nullptr},
    {"Empty", L""},
    {"EighteenCharacters", L"quelp-search-metho"},
    {"TwentyCharacters", L"quelp-search-methods"},
    {"AllUpperCase", L"QUELP-SEARCH-METHOD"},
    {"OneLetterInUpperCase", L"quelp-search-Method"},
    {"LoneHighSurrogateAtTheEnd", L"quelp-search-metho\xD800"},
    {"LoneHighSurrogateAtTheStart", L"\xD800uelp-search-method"},
    {"LoneLowSurrogate",
     L"quelp-search-\xDC00"
     L"ethod"},
};

class DesktopBadMethodTest : public DesktopCallTest,
                             public ::testing::WithParamInterface<BadMethod> {};

// Each call is made twice: once with every other argument usable and once
// with every pointer null. The method check comes first, so both give -99.
TEST_P(DesktopBadMethodTest, IsRefusedBeforeAnyOtherArgument) {
  const wchar_t* method = GetParam().method;
  const std::wstring root = scratch_.path();
  write_file(scratch_.child(L"a.txt"), "a");
  const volatile int32_t cancel = 0;

  EXPECT_EQ(search_(method, root.c_str(), L"txt", L"a", -1, 0, 0, 1, &cancel),
            QUELP_STATUS_BAD_METHOD);
  EXPECT_EQ(search_(method, nullptr, nullptr, nullptr, -1, 0, 0, 0, nullptr),
            QUELP_STATUS_BAD_METHOD);
  ExpectDesktopUntouched();
}

INSTANTIATE_TEST_SUITE_P(Methods, DesktopBadMethodTest,
                         ::testing::ValuesIn(kBadMethods),
                         [](const ::testing::TestParamInfo<BadMethod>& info) {
                           return std::string(info.param.label);
                         });

enum class RootKind { null, text, child_of_scratch };

struct BadRoot {
  const char* label;
  RootKind kind;
  const wchar_t* text;  // the root itself, or a name below the scratch folder
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const BadRoot& value, std::ostream* out) { *out << value.label; }

const BadRoot kBadRoots[] = {
    {"Null", RootKind::null, nullptr},
    {"Empty", RootKind::text, L""},
    {"Missing", RootKind::child_of_scratch, L"missing"},
    {"BelowAMissingFolder", RootKind::child_of_scratch, L"missing\\below"},
    {"AFile", RootKind::child_of_scratch, L"file.txt"},
    {"BelowAFile", RootKind::child_of_scratch, L"file.txt\\below"},
};

class DesktopBadRootTest : public DesktopCallTest,
                           public ::testing::WithParamInterface<BadRoot> {
 protected:
  [[nodiscard]] std::optional<std::wstring> Root() const {
    const BadRoot& root = GetParam();
    switch (root.kind) {
      case RootKind::null:
        return std::nullopt;
      case RootKind::text:
        return std::wstring(root.text);
      case RootKind::child_of_scratch:
        return scratch_.child(root.text);
    }
    return std::nullopt;
  }
};

TEST_P(DesktopBadRootTest, IsRefusedAndTouchesNoFile) {
  write_file(scratch_.child(L"file.txt"), "not a folder");
  const std::optional<std::wstring> root = Root();
  const wchar_t* root_text = root ? root->c_str() : nullptr;

  EXPECT_EQ(search_(QUELP_METHOD_NAME, root_text, nullptr, nullptr, -1, 0, 0, 0,
                    nullptr),
            QUELP_STATUS_BAD_ROOT);
  EXPECT_EQ(search_(QUELP_METHOD_NAME, root_text, L"txt", L"file", 0, 1, 1, 1,
                    nullptr),
            QUELP_STATUS_BAD_ROOT);
  ExpectDesktopUntouched();
}

INSTANTIATE_TEST_SUITE_P(Roots, DesktopBadRootTest,
                         ::testing::ValuesIn(kBadRoots),
                         [](const ::testing::TestParamInfo<BadRoot>& info) {
                           return std::string(info.param.label);
                         });

// The counterpart of the refusals: the right method and a real folder are
// accepted, the results file is opened for appending and keeps what it held.
TEST_F(DesktopCallTest, EmptyFolderGivesNoHitsAndKeepsTheResultsFile) {
  const std::string earlier = "earlier\tC:\\earlier\n";
  write_file(txt(), earlier);

  EXPECT_EQ(search_(QUELP_METHOD_NAME, scratch_.path().c_str(), nullptr,
                    nullptr, -1, 0, 0, 0, nullptr),
            0);
  EXPECT_EQ(read_file(txt()), earlier);
}

// The tests below rely on this: the prefix's Desktop is a folder of its own,
// not Wine's default link into the home folder.
TEST(DesktopPrefixTest, DesktopIsARealFolder) {
  const std::wstring desktop = known_folder(FOLDERID_Desktop);
  ASSERT_FALSE(desktop.empty());
  // As its parent lists it: Wine lists a link to a folder with 0x410.
  const std::optional<ListedEntry> entry = listed_entry(desktop);
  ASSERT_TRUE(entry.has_value()) << GetLastError();
  EXPECT_EQ(entry->attributes &
                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
            DWORD{FILE_ATTRIBUTE_DIRECTORY});
}

}  // namespace
}  // namespace quelp::wintest
