// The seam contract against the real Windows layer: on Windows each row's
// result for the version it runs on (Windows 11's from build 22000 on);
// under Wine Windows 10's, or the Wine result where a row names one, with
// its reason printed.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "os/seam_contract.h"
#include "os/windows_os.h"
#include "windows/reparse_points.h"
#include "windows/win_support.h"

namespace quelp::testing::contract {
namespace {

std::wstring wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

class WindowsLayer final : public Layer {
 public:
  os::Os& os() override { return os::windows_os(); }
  [[nodiscard]] Platform platform() const override {
    if (!wintest::under_wine()) return Platform::windows;
    return wintest::wine_runs_as_root() ? Platform::wine_as_root
                                        : Platform::wine;
  }
  [[nodiscard]] std::u16string scratch() const override {
    const std::wstring& path = folder_.path();
    return std::u16string(path.begin(), path.end());
  }
  void make_folder(std::u16string_view below) override {
    if (!CreateDirectoryW(at(below).c_str(), nullptr)) {
      ADD_FAILURE() << "CreateDirectoryW: " << GetLastError();
    }
  }
  void make_file(std::u16string_view below, std::string_view content,
                 bool read_only) override {
    wintest::write_file(at(below), content);
    if (read_only &&
        !SetFileAttributesW(at(below).c_str(), FILE_ATTRIBUTE_READONLY)) {
      ADD_FAILURE() << "SetFileAttributesW: " << GetLastError();
    }
  }
  // What the platform does not make, the rows' Wine results describe.
  void make_link(std::u16string_view below, std::u16string_view target_below,
                 LinkKind kind) override {
    if (kind == LinkKind::junction) {
      wintest::make_junction(at(below), folder_.child(wide(target_below)));
    } else {
      wintest::make_symlink(at(below), wide(target_below),
                            kind == LinkKind::folder_symlink);
    }
  }
  [[nodiscard]] std::string content(std::u16string_view below) override {
    return wintest::read_file(at(below)).value_or("(cannot be read)");
  }

 private:
  // Set-up goes through \\?\, so "trail." and long paths are made as named.
  [[nodiscard]] std::wstring at(std::u16string_view below) const {
    return L"\\\\?\\" + folder_.child(wide(below));
  }
  wintest::TempFolder folder_;
};

// The path rules of the Windows under the tests. Wine resolves device names
// as Windows 10 does; the rows name what it does otherwise.
WindowsVersion running_version() {
  if (wintest::under_wine()) return WindowsVersion::windows10;
  return wintest::windows_build() >= kFirstWindows11Build
             ? WindowsVersion::windows11
             : WindowsVersion::windows10;
}

class SeamContractTest : public ::testing::TestWithParam<Row> {};

TEST_P(SeamContractTest, RealLayerGivesThePlatformsResult) {
  WindowsLayer layer;
  make_fixture(layer);
  const Row& row = GetParam();
  std::string_view reason;
  const unsigned wine = wintest::wine_major();
  const WindowsVersion version = running_version();
  const Outcome want = expected(row, layer.platform(), version, wine, reason);
  if (wine >= 10 && row.wine10) {
    std::string_view wine8_reason;
    const Outcome wine8 =
        expected(row, layer.platform(), version, 8, wine8_reason);
    std::printf(
        "[ differs ] %.*s: Wine 8 gives %u \"%.*s\"; Wine %u gives %u "
        "\"%.*s\": %.*s\n",
        static_cast<int>(row.name.size()), row.name.data(),
        static_cast<unsigned>(wine8.error), static_cast<int>(wine8.text.size()),
        wine8.text.data(), wine, static_cast<unsigned>(want.error),
        static_cast<int>(want.text.size()), want.text.data(),
        static_cast<int>(reason.size()), reason.data());
  } else if (!reason.empty()) {
    std::printf(
        "[ differs ] %.*s: Windows 10 gives %u \"%.*s\"; here %u "
        "\"%.*s\": %.*s\n",
        static_cast<int>(row.name.size()), row.name.data(),
        static_cast<unsigned>(row.windows.error),
        static_cast<int>(row.windows.text.size()), row.windows.text.data(),
        static_cast<unsigned>(want.error), static_cast<int>(want.text.size()),
        want.text.data(), static_cast<int>(reason.size()), reason.data());
  }
  const Actual actual = run(layer, row);
  EXPECT_EQ(actual.error, want.error) << actual.text;
  EXPECT_EQ(actual.text, want.text);
}

INSTANTIATE_TEST_SUITE_P(Rows, SeamContractTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quelp::testing::contract
