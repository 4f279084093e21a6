// The version resource of quelp.dll, read back the way Explorer and
// installers read it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "quelp.h"
#include "windows/win_support.h"

namespace quelp::wintest {
namespace {

class VersionResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring path = dll_path();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "GetFileVersionInfoSizeW failed with error "
                        << GetLastError() << " for " << narrow(path);
    block_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block_.data()))
        << GetLastError();
  }

  // VerQueryValueW: the value's address and its length (in bytes for
  // binary values, in characters for strings), or null.
  const void* Query(const std::wstring& sub_block, UINT& length) {
    void* value = nullptr;
    length = 0;
    if (!VerQueryValueW(block_.data(), sub_block.c_str(), &value, &length)) {
      return nullptr;
    }
    return value;
  }

  std::vector<unsigned char> block_;
};

TEST_F(VersionResourceTest, FixedPartCarriesTheHeaderVersion) {
  UINT length = 0;
  const auto* fixed =
      static_cast<const VS_FIXEDFILEINFO*>(Query(L"\\", length));
  ASSERT_NE(fixed, nullptr);
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD most = MAKELONG(QUELP_VERSION_MINOR, QUELP_VERSION_MAJOR);
  const DWORD least = MAKELONG(QUELP_VERSION_BUILD, QUELP_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, most);
  EXPECT_EQ(fixed->dwFileVersionLS, least);
  EXPECT_EQ(fixed->dwProductVersionMS, most);
  EXPECT_EQ(fixed->dwProductVersionLS, least);
  EXPECT_EQ(fixed->dwFileType, DWORD{VFT_DLL});
}

TEST_F(VersionResourceTest, OneTranslationJapaneseUtf16) {
  UINT length = 0;
  const void* value = Query(L"\\VarFileInfo\\Translation", length);
  ASSERT_NE(value, nullptr);
  ASSERT_EQ(length, 2 * sizeof(WORD));
  WORD pair[2];
  std::memcpy(pair, value, sizeof pair);
  EXPECT_EQ(pair[0], 0x0411);
  EXPECT_EQ(pair[1], 1200);
}

// The resource itself is stored under Japanese, not only its string block.
TEST(VersionResourceLanguageTest, StoredUnderJapanese) {
  Library dll(dll_path());
  ASSERT_NE(dll.get(), nullptr) << GetLastError();
  EXPECT_NE(FindResourceExW(dll.get(), MAKEINTRESOURCEW(16),  // RT_VERSION
                            MAKEINTRESOURCEW(VS_VERSION_INFO),
                            MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)),
            nullptr);
}

struct VersionString {
  const wchar_t* name;
  const wchar_t* value;
};

void PrintTo(const VersionString& value, std::ostream* out) {
  *out << narrow(value.name);
}

const VersionString kVersionStrings[] = {
    {L"FileVersion", L"" QUELP_VERSION_STRING},
    {L"ProductVersion", L"" QUELP_VERSION_STRING},
    {L"FileDescription", L"file search"},
    {L"InternalName", L"quelp.dll"},
    {L"OriginalFilename", L"quelp.dll"},
    {L"ProductName", L"quelp"},
};

class VersionStringTest : public VersionResourceTest,
                          public ::testing::WithParamInterface<VersionString> {
};

TEST_P(VersionStringTest, InJapaneseBlock) {
  const VersionString& expected = GetParam();
  UINT length = 0;
  const auto* value = static_cast<const wchar_t*>(Query(
      std::wstring(L"\\StringFileInfo\\041104B0\\") + expected.name, length));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(narrow(value), narrow(expected.value));
}

INSTANTIATE_TEST_SUITE_P(
    Strings, VersionStringTest, ::testing::ValuesIn(kVersionStrings),
    [](const ::testing::TestParamInfo<VersionString>& info) {
      return narrow(info.param.name);
    });

}  // namespace
}  // namespace quelp::wintest
