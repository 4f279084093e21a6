// The one-query examination against the open-and-query chain on Wine's file
// system, over the same table of cases as on the in-memory volume: the same
// facts, or the same error, for each.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "os/windows_os.h"
#include "support/examine_cases.h"
#include "walk/examine.h"
#include "windows/win_support.h"

namespace quelp::wintest {
namespace {

using testing::ExamineCase;
using testing::ExamineShape;

std::u16string u16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

// A file of `size` bytes; beyond a few bytes it is sparse, so that sizes
// past 4 GiB cost no disk.
void make_file(const std::wstring& path, std::uint64_t size,
               std::uint32_t attributes) {
  HANDLE file = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0,
                            nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << narrow(path) << GetLastError();
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
  EXPECT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
  if (attributes != 0) {
    EXPECT_TRUE(SetFileAttributesW((L"\\\\?\\" + path).c_str(), attributes));
  }
}

class ExamineObjectUnderWine : public ::testing::TestWithParam<ExamineCase> {};

TEST_P(ExamineObjectUnderWine, GivesTheFactsOfTheOpen) {
  const ExamineCase& c = GetParam();
  TempFolder scratch;
  std::wstring path;
  HANDLE held = INVALID_HANDLE_VALUE;
  wchar_t previous[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  switch (c.shape) {
    case ExamineShape::file:
      path = scratch.child(L"f");
      make_file(path, c.size, c.attributes);
      break;
    case ExamineShape::folder:
      path = scratch.child(L"d");
      ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
      break;
    case ExamineShape::held_unshared:
      path = scratch.child(L"held");
      make_file(path, c.size, 0);
      held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      break;
    case ExamineShape::missing:
      path = scratch.child(L"nothing");
      break;
    case ExamineShape::missing_folder:
      path = scratch.child(L"no\\such");
      break;
    case ExamineShape::trailing_separator:
      make_file(scratch.child(L"t"), c.size, 0);
      path = scratch.child(L"t\\");
      break;
    case ExamineShape::deep:
      path = scratch.path();
      while (path.size() < 300) {
        path += L"\\0123456789";
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr));
      }
      path += L"\\f";
      make_file(path, c.size, 0);
      break;
    case ExamineShape::relative:
      make_file(scratch.child(L"r"), c.size, 0);
      ASSERT_TRUE(SetCurrentDirectoryW(scratch.path().c_str()));
      path = L"r";
      break;
  }
  const auto chain =
      examine_path(os::windows_os(), u16(path), Links::not_followed);
  const auto quick = examine_object(os::windows_os(), u16(path));
  SetCurrentDirectoryW(previous);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  if (c.attributes != 0) {
    SetFileAttributesW((L"\\\\?\\" + path).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  ASSERT_NO_FATAL_FAILURE(testing::expect_same_facts(quick, chain));
  if (!quick.ok()) return;
  if (c.shape == ExamineShape::file) {
    EXPECT_EQ(quick->size, c.size);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExamineObjectUnderWine,
                         ::testing::ValuesIn(testing::kExamineCases),
                         [](const auto& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace quelp::wintest
