// What the reliability tests share: a representative tree on the fake
// volume, the searches run over it, and the checks that every run, faulty or
// not, must pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/search.h"
#include "support/fake_volume.h"

namespace quelp::reliability {

using testing::kCsv;
using testing::kMethod;
using testing::kTxt;
// What the .txt file holds before every search; the .csv file is missing.
inline constexpr std::string_view kEarlierLines = "earlier\tC:\\old\n";

// Files and folders of every kind the walk meets: hits in and out of the
// size test, names Shift_JIS cannot hold, links, pruned and hidden names, a
// file held without sharing, a folder whose lines fill the buffer more than
// once and a line longer than the whole buffer.
void build_tree(testing::FakeVolume& fs);

struct Scenario {
  const char* name;
  bool sjis = false;
  bool size_test = false;
  bool cancel = false;  // the host cancels while the walk lists C:\r\z
  std::int32_t csv_output = 0;
  std::uint8_t include_dirs = 0;
};

// The searches that the sweeps repeat: UTF-8 and Shift_JIS, with and without
// the size test, cancelled and not.
const std::vector<Scenario>& scenarios();

// Runs the scenario's search over `fs` (through `os` when given, which must
// forward to `fs`); a cancelling scenario sets its cancel word from the
// volume's fault hook.
std::int32_t run_search(testing::FakeVolume& fs, const Scenario& scenario,
                        os::Os* os = nullptr);

[[nodiscard]] std::u16string_view results_file(const Scenario& scenario);

// The bytes the search added to its results file, or "<none>" when the
// file is missing; fails the test when the earlier content is not intact.
std::string added_bytes(const testing::FakeVolume& fs,
                        const Scenario& scenario);

// Whole lines of `text`; what follows the last LF goes to `tail`.
std::vector<std::string> split_lines(std::string_view text, std::string& tail);

// True when `part` is `whole` with some lines left out.
bool is_subsequence(const std::vector<std::string>& part,
                    const std::vector<std::string>& whole);

// Every status that quelp.h documents, with 0 and above.
bool is_documented_status(std::int32_t status);

}  // namespace quelp::reliability
