// Where the results file lies: the Desktop joined with the name of the format.
#include "results/results_format.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/fake_volume.h"
#include "support/text_util.h"

namespace quelp {
namespace {

using testing::kCsv;
using testing::kDesktop;
using testing::kTxt;

struct PathCase {
  std::u16string_view desktop;
  std::int32_t csv_output;
  std::u16string_view expected;
};

void PrintTo(const PathCase& c, std::ostream* out) {
  *out << testing::utf8(c.desktop) << " csv " << c.csv_output;
}

class ResultsPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ResultsPath, JoinsTheDesktopAndTheFileNameOfTheFormat) {
  EXPECT_EQ(testing::utf8(results_path(
                GetParam().desktop, results_format(GetParam().csv_output, 0))),
            testing::utf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsPath,
    ::testing::Values(
        PathCase{kDesktop, 0, kTxt}, PathCase{kDesktop, 1, kCsv},
        PathCase{kDesktop, 7, kCsv}, PathCase{kDesktop, -1, kCsv},
        PathCase{kDesktop, std::numeric_limits<std::int32_t>::min(), kCsv},
        // A Desktop redirected to a drive root already ends in a separator.
        PathCase{u"D:\\", 0, u"D:\\results_search.txt"},
        PathCase{u"D:/", 1, u"D:/results_search.csv"},
        PathCase{u"\\\\server\\share\\Desk/", 0,
                 u"\\\\server\\share\\Desk/results_search.txt"}));

}  // namespace
}  // namespace quelp
