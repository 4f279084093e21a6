#include "filter/keyword_search.h"

#include <gtest/gtest.h>

#include <string>

namespace quelp {
namespace {

struct KeywordCase {
  std::string keyword;
  std::string name;
  bool found;
};

class Keyword : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(Keyword, MatchesAContiguousRunOfBytes) {
  const KeywordCase& c = GetParam();
  EXPECT_EQ(KeywordSearch(c.keyword).found_in(c.name), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Keyword,
    ::testing::Values(KeywordCase{"Report", "Report2024.pdf", true},
                      KeywordCase{"Report", "report.pdf", false},
                      KeywordCase{"pdf", "manual.pdf", true},
                      KeywordCase{"pdf", "MANUAL.PDF", false},
                      KeywordCase{"a.txt", "a.txt", true},
                      KeywordCase{"a.txtx", "a.txt", false},
                      KeywordCase{"\\", "a.txt", false},
                      // Borders that a naive restart would miss.
                      KeywordCase{"aab", "aaab", true},
                      KeywordCase{"abab", "ababab", true},
                      KeywordCase{"abac", "ababac", true},
                      KeywordCase{"\xE3\x81\x82", "x\xE3\x81\x82y", true},
                      KeywordCase{"", "anything", true}));

// The scan reads each byte of the name a bounded number of times: a name
// that defeats a naive search (a^n against a^m b) stays fast.
TEST(KeywordSearch, StaysLinearOnRepetitiveNames) {
  const std::string keyword = std::string(5000, 'a') + "b";
  const std::string name(2'000'000, 'a');
  EXPECT_FALSE(KeywordSearch(keyword).found_in(name));
  EXPECT_TRUE(KeywordSearch(keyword).found_in(name + "b"));
}

}  // namespace
}  // namespace quelp
