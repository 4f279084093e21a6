// Every system call of a representative search failed in turn, with each
// error it can really return: the search must end with a documented status,
// release every handle and string, and leave the results file holding what
// that status promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "quelp.h"
#include "reliability/sweep_support.h"
#include "results/results_guard.h"

namespace quelp::reliability {
namespace {

using testing::Call;
using testing::CallKind;
using testing::FakeVolume;
using testing::WriteRecord;

struct Fault {
  std::string label;
  std::function<void(FakeVolume&)> apply;
};

std::vector<Fault> faults_for(const Call& call,
                              const std::vector<WriteRecord>& writes) {
  std::vector<os::Win32Error> errors;
  switch (call.kind) {
    case CallKind::create_file:
      errors = {os::kErrorFileNotFound, os::kErrorPathNotFound,
                os::kErrorAccessDenied, os::kErrorSharingViolation,
                os::kErrorCantAccessFile};
      break;
    case CallKind::file_attributes:
      // Each falls back to the open, which then decides.
      errors = {os::kErrorFileNotFound, os::kErrorPathNotFound,
                os::kErrorAccessDenied, os::kErrorSharingViolation};
      break;
    case CallKind::file_information:
    case CallKind::attribute_tag:
      errors = {os::kErrorInvalidFunction, os::kErrorAccessDenied};
      break;
    case CallKind::find_first:
      errors = {os::kErrorFileNotFound, os::kErrorPathNotFound,
                os::kErrorAccessDenied, os::kErrorNoMoreFiles};
      break;
    case CallKind::find_next:
      // No more files: the listing ends early.
      errors = {os::kErrorNoMoreFiles, os::kErrorAccessDenied,
                os::kErrorUnexpectedNetwork};
      break;
    case CallKind::full_path_name:
      errors = {os::kErrorNotEnoughMemory, os::kErrorInvalidName,
                os::kErrorFilenameExcedRange};
      break;
    case CallKind::known_folder_path:
      errors = {os::kErrorFileNotFound, os::kErrorAccessDenied};
      break;
    case CallKind::lock_file:
      // Busy once (the next try after a sleep takes it); refused; failed.
      errors = {os::kErrorLockViolation, os::kErrorAccessDenied,
                os::kErrorNotEnoughMemory};
      break;
    case CallKind::write_file:
      errors = {os::kErrorDiskFull, os::kErrorAccessDenied};
      break;
    case CallKind::read_file_at:
      // End of file: the file was cut short since its size was read.
      errors = {os::kErrorLockViolation, os::kErrorHandleEof};
      break;
    default:
      // Closes, frees, lstrlenW, sleeps and unlocks of a held lock cannot
      // fail.
      break;
  }
  std::vector<Fault> faults;
  for (const os::Win32Error error : errors) {
    faults.push_back({"call " + std::to_string(call.index) + " fails with " +
                          std::to_string(error),
                      [index = call.index, error](FakeVolume& fs) {
                        fs.fail_call(index, error);
                      }});
  }
  if (call.kind == CallKind::lock_file && call.kind_index == 0) {
    // The whole limit long: the writes go ahead without the guard.
    faults.push_back({"the guard is held elsewhere", [](FakeVolume& fs) {
                        fs.hold_lock_elsewhere(testing::kTxt,
                                               kResultsGuardOffset);
                      }});
  }
  if (call.kind == CallKind::write_file) {
    const std::uint32_t requested = writes.at(call.kind_index).requested;
    for (const std::uint32_t limit : {0u, 1u, requested / 2}) {
      faults.push_back({"write " + std::to_string(call.kind_index) +
                            " writes only " + std::to_string(limit),
                        [index = call.kind_index, limit](FakeVolume& fs) {
                          fs.limit_write(index, limit);
                        }});
    }
  }
  return faults;
}

bool had_short_write(const FakeVolume& fs) {
  for (const WriteRecord& write : fs.writes()) {
    if (write.error == os::kErrorSuccess && write.written > 0 &&
        write.written < write.requested) {
      return true;
    }
  }
  return false;
}

// What the uncancelled, unfaulted search writes: the lines any other run
// may hold, in this order.
struct Reference {
  std::vector<std::string> lines;
  std::size_t dropped = 0;  // hits whose Shift_JIS line is not written
};

void check_run(const FakeVolume& fs, const Scenario& scenario,
               std::int32_t status, const Reference& reference) {
  EXPECT_TRUE(is_documented_status(status)) << status;
  EXPECT_NE(status, QUELP_STATUS_BAD_METHOD);
  EXPECT_NE(status, QUELP_STATUS_OUT_OF_MEMORY);
  EXPECT_EQ(fs.open_handles(), 0u);
  EXPECT_EQ(fs.outstanding_strings(), 0u);
  EXPECT_EQ(fs.held_locks(), 0u);
  for (const std::string& misuse : fs.misuse()) ADD_FAILURE() << misuse;
  const std::string added = added_bytes(fs, scenario);
  if (status == QUELP_STATUS_BAD_ROOT || status == QUELP_STATUS_NO_PROFILE ||
      status == QUELP_STATUS_NO_DESKTOP || status == QUELP_STATUS_OPEN_FAILED) {
    // Nothing touched: no file made, none changed.
    EXPECT_EQ(added, results_file(scenario) == kTxt ? "" : "<none>");
    EXPECT_EQ(fs.writes().size(), 0u);
    return;
  }
  ASSERT_NE(added, "<none>");
  std::string tail;
  const std::vector<std::string> lines = split_lines(added, tail);
  EXPECT_TRUE(is_subsequence(lines, reference.lines)) << added;
  if (status >= 0) {
    EXPECT_EQ(tail, "");
    const auto count = static_cast<std::size_t>(status);
    if (scenario.sjis) {
      EXPECT_LE(lines.size(), count);
      EXPECT_LE(count, lines.size() + reference.dropped);
    } else {
      EXPECT_EQ(lines.size(), count);
    }
    return;
  }
  ASSERT_TRUE(status == QUELP_STATUS_WRITE_FAILED ||
              status == QUELP_STATUS_FINISH_FAILED)
      << status;
  // Only a write that failed fails the call: never the guard.
  EXPECT_TRUE(std::any_of(
      fs.writes().begin(), fs.writes().end(), [](const WriteRecord& write) {
        return write.error != os::kErrorSuccess || write.written == 0;
      }));
  // Whole lines, and a cut one at the end only where a short write left it.
  if (!tail.empty()) {
    EXPECT_TRUE(had_short_write(fs)) << tail;
    bool begins_a_line = false;
    for (const std::string& line : reference.lines) {
      begins_a_line = begins_a_line || line.starts_with(tail);
    }
    EXPECT_TRUE(begins_a_line) << tail;
  }
}

class FaultSweep : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultSweep, EveryCallFailedInTurnKeepsThePromisesOfItsStatus) {
  const Scenario& scenario = GetParam();
  Scenario uncancelled = scenario;
  uncancelled.cancel = false;
  Reference reference;
  {
    FakeVolume fs;
    build_tree(fs);
    const std::int32_t status = run_search(fs, uncancelled);
    ASSERT_GT(status, 0);
    std::string tail;
    reference.lines = split_lines(added_bytes(fs, uncancelled), tail);
    ASSERT_EQ(tail, "");
    ASSERT_GE(static_cast<std::size_t>(status), reference.lines.size());
    reference.dropped =
        static_cast<std::size_t>(status) - reference.lines.size();
    EXPECT_EQ(reference.dropped == 0, !scenario.sjis);
  }

  FakeVolume baseline;
  build_tree(baseline);
  const std::int32_t baseline_status = run_search(baseline, scenario);
  check_run(baseline, scenario, baseline_status, reference);
  if (scenario.cancel) {
    EXPECT_LT(static_cast<std::size_t>(baseline_status),
              reference.lines.size() + reference.dropped);
  }
  const std::vector<Call> calls = baseline.calls();
  const std::vector<WriteRecord> writes = baseline.writes();
  // The size test's one query is among the calls failed in turn, as are
  // the opens that links and failures fall back to.
  if (scenario.size_test) {
    EXPECT_GT(baseline.count(CallKind::file_attributes), 0u);
  }

  std::size_t runs = 0;
  for (const Call& call : calls) {
    for (const Fault& fault : faults_for(call, writes)) {
      FakeVolume fs;
      build_tree(fs);
      fault.apply(fs);
      const std::int32_t status = run_search(fs, scenario);
      SCOPED_TRACE(fault.label + ", status " + std::to_string(status));
      check_run(fs, scenario, status, reference);
      ++runs;
      if (HasFailure()) return;
    }
  }
  std::cout << scenario.name << ": " << calls.size() << " calls, " << runs
            << " faulty runs\n";
  EXPECT_GT(runs, calls.size());
}

INSTANTIATE_TEST_SUITE_P(Searches, FaultSweep, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quelp::reliability
