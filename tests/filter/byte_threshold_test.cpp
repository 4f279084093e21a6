#include <gtest/gtest.h>

#include <cstdint>

#include "filter/entry_filter.h"

namespace quelp {
namespace {

struct ThresholdCase {
  std::int32_t min_size_mib;
  bool active;
  std::uint64_t bytes;
};

class Threshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(Threshold, IsSignExtendedAndShiftedBy20Bits) {
  const ThresholdCase& c = GetParam();
  const ByteThreshold threshold = ByteThreshold::from_mib(c.min_size_mib);
  EXPECT_EQ(threshold.active, c.active);
  // An inactive threshold leaves its bytes unchecked.
  if (c.active) {
    EXPECT_EQ(threshold.bytes, c.bytes);
  }
}

// -2 shifted by 20 bits is 2^64 - 2 * 1'048'576, hence 18'446'744'073'707'454'464.
INSTANTIATE_TEST_SUITE_P(
    Cases, Threshold,
    ::testing::Values(ThresholdCase{-1, false, 0}, ThresholdCase{0, true, 0},
                      ThresholdCase{1, true, 1'048'576},
                      ThresholdCase{2'147'483'647, true, 2'251'799'812'636'672},
                      ThresholdCase{-2, true, 18'446'744'073'707'454'464ULL},
                      ThresholdCase{INT32_MIN, true,
                                    18'444'492'273'895'866'368ULL}));

}  // namespace
}  // namespace quelp
