// The seam contract against the fake volume, which must give the Windows
// result of every row.
#include <gtest/gtest.h>

#include <string>

#include "os/seam_contract.h"
#include "support/fake_volume.h"

namespace quelp::testing::contract {
namespace {

constexpr std::u16string_view kScratch = u"C:\\scratch";

class FakeLayer final : public Layer {
 public:
  FakeLayer() { volume_.add_folder(kScratch); }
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

class SeamContractTest : public ::testing::TestWithParam<Row> {};

TEST_P(SeamContractTest, FakeVolumeGivesTheWindowsResult) {
  FakeLayer layer;
  make_fixture(layer);
  const Row& row = GetParam();
  const Actual actual = run(layer, row);
  EXPECT_EQ(actual.error, row.windows.error) << actual.text;
  EXPECT_EQ(actual.text, row.windows.text);
  EXPECT_EQ(layer.volume().open_handles(), 0u);
  EXPECT_TRUE(layer.volume().misuse().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, SeamContractTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quelp::testing::contract
