// The fixture of the suites that search through quelp.dll and read what
// reached the results file on the prefix's Desktop.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/result_lines.h"
#include "windows/win_support.h"

namespace quelp::wintest {

// Each test starts and ends with no results file (.txt or .csv) on the
// Desktop, unless the suite's constructor sets `keep_results_` (a child
// process that shares the file with the test that started it).
class DesktopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(search_, nullptr) << "quelp.dll or its export did not load";
    ASSERT_FALSE(desktop_.empty()) << "no Desktop folder in the prefix";
    if (!keep_results_) remove_results();
  }
  void TearDown() override {
    if (!keep_results_) remove_results();
  }

  void remove_results() const {
    DeleteFileW(txt().c_str());
    DeleteFileW(csv().c_str());
  }
  [[nodiscard]] std::wstring txt() const {
    return desktop_ + L"\\results_search.txt";
  }
  [[nodiscard]] std::wstring csv() const {
    return desktop_ + L"\\results_search.csv";
  }

  // The results file's whole lines; fails the test when there is no file or
  // it ends in a cut line.
  [[nodiscard]] std::vector<std::string> result_lines(
      const std::wstring& file) const {
    const auto text = read_file(file);
    EXPECT_TRUE(text.has_value()) << "no results file " << narrow(file);
    testing::ResultLines read = testing::result_lines(text.value_or(""));
    EXPECT_EQ(read.tail, "") << "the results file ends in a cut line";
    return std::move(read.lines);
  }
  [[nodiscard]] std::vector<std::string> result_lines() const {
    return result_lines(txt());
  }

  Library dll_{dll_path()};
  SearchQuelp search_ = dll_.search_quelp("search_quelp");
  std::wstring desktop_ = known_folder(FOLDERID_Desktop);
  TempFolder scratch_;
  bool keep_results_ = false;
};

}  // namespace quelp::wintest
