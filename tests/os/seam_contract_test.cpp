// The seam contract against the fake volume, which must give the Windows
// result of every row, running as Windows 10 and as Windows 11.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "os/seam_contract.h"
#include "support/fake_volume.h"

namespace quelp::testing::contract {
namespace {

constexpr std::u16string_view kScratch = u"C:\\scratch";

class FakeLayer final : public Layer {
 public:
  explicit FakeLayer(WindowsVersion version) {
    volume_.set_windows_version(version);
    volume_.add_folder(kScratch);
  }
  os::Os& os() override { return volume_; }
  [[nodiscard]] Platform platform() const override { return Platform::windows; }
  [[nodiscard]] std::u16string scratch() const override {
    return std::u16string(kScratch);
  }
  void make_folder(std::u16string_view below) override {
    volume_.add_folder(at(below));
  }
  void make_file(std::u16string_view below, std::string_view content,
                 bool read_only) override {
    volume_.add_file_with_content(at(below), content,
                                  read_only ? os::kAttributeReadOnly : 0);
  }
  void make_link(std::u16string_view below, std::u16string_view target_below,
                 LinkKind kind) override {
    if (kind == LinkKind::junction) {
      volume_.add_junction(at(below), at(target_below));
    } else {
      volume_.add_symlink(at(below), target_below,
                          kind == LinkKind::folder_symlink);
    }
  }
  [[nodiscard]] std::string content(std::u16string_view below) override {
    return volume_.content(at(below));
  }
  [[nodiscard]] const FakeVolume& volume() const { return volume_; }

 private:
  static std::u16string at(std::u16string_view below) {
    return std::u16string(kScratch) + u"\\" + std::u16string(below);
  }
  FakeVolume volume_;
};

class SeamContractTest
    : public ::testing::TestWithParam<std::tuple<Row, WindowsVersion>> {};

TEST_P(SeamContractTest, FakeVolumeGivesTheWindowsResult) {
  const auto& [row, version] = GetParam();
  FakeLayer layer(version);
  make_fixture(layer);
  std::string_view reason;
  const Outcome want = expected(row, Platform::windows, version, 0, reason);
  const Actual actual = run(layer, row);
  EXPECT_EQ(actual.error, want.error) << actual.text;
  EXPECT_EQ(actual.text, want.text);
  EXPECT_EQ(layer.volume().open_handles(), 0u);
  EXPECT_TRUE(layer.volume().misuse().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SeamContractTest,
    ::testing::Combine(::testing::ValuesIn(rows()),
                       ::testing::ValuesIn(kWindowsVersions)),
    [](const ::testing::TestParamInfo<std::tuple<Row, WindowsVersion>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" +
             std::string(name_of(std::get<1>(info.param)));
    });

}  // namespace
}  // namespace quelp::testing::contract
