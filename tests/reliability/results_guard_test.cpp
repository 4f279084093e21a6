// The named mutex that concurrent calls appending to one results file take
// turns on.
#include "results/results_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "quelp.h"
#include "reliability/sweep_support.h"
#include "search/search.h"
#include "support/text_util.h"

namespace quelp {
namespace {

using testing::CallKind;
using testing::FakeVolume;

TEST(ResultsGuardName, OneNameForEverySpellingOfAPath) {
  const Path name =
      results_guard_name(u"C:\\Users\\Tester\\results_search.txt");
  EXPECT_EQ(testing::utf8(name).substr(0, 20), "Local\\quelp-results-");
  EXPECT_EQ(name.size(), 20u + 16u);
  // No further '\': a mutex name is no path.
  EXPECT_EQ(name.find(u'\\', 6), Path::npos);
  for (const PathView same : {u"c:\\users\\TESTER\\RESULTS_SEARCH.TXT",
                              u"\\\\?\\C:\\Users\\Tester\\results_search.txt",
                              u"C:/Users/Tester/results_search.txt"}) {
    EXPECT_EQ(results_guard_name(same), name) << testing::utf8(same);
  }
  EXPECT_EQ(results_guard_name(u"\\\\?\\UNC\\srv\\sh\\r.txt"),
            results_guard_name(u"\\\\srv\\sh\\r.txt"));
  for (const PathView other :
       {u"C:\\Users\\Tester\\results_search.csv",
        u"D:\\Users\\Tester\\results_search.txt",
        u"C:\\Users\\Tester\\results_search.txt\u00e9"}) {
    EXPECT_NE(results_guard_name(other), name) << testing::utf8(other);
  }
}

class ResultsGuard : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(fs.held_mutexes(), 0u);
    for (const std::string& misuse : fs.misuse()) ADD_FAILURE() << misuse;
  }
  std::optional<ResultsWriter> open() {
    return ResultsWriter::open(fs, reliability::kTxt, ResultsFormat{});
  }
  // A line of `bytes` bytes, LF included.
  static Path line_of(std::size_t bytes) {
    return Path(bytes - 3, u'x');  // name, TAB, path, LF: 1 + 1 + n + 1
  }
  FakeVolume fs;
};

TEST_F(ResultsGuard, HeldAroundEachWriteOfWholeLinesOnly) {
  auto writer = open();
  ASSERT_TRUE(writer);
  ASSERT_EQ(fs.mutex_names().size(), 1u);
  EXPECT_EQ(fs.mutex_names().front(), results_guard_name(reliability::kTxt));
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(writer->write_hit(u"n", line_of(200)));
  ASSERT_TRUE(writer->write_hit(u"n", line_of(9000)));  // straight to the file
  ASSERT_TRUE(writer->finish());
  ASSERT_GE(fs.writes().size(), 3u);
  std::size_t waits = 0;
  for (const auto& write : fs.writes()) {
    EXPECT_TRUE(write.guarded);
    EXPECT_EQ(write.data.back(), '\n');
  }
  // One wait and one release per write, nothing held between writes.
  for (const auto& call : fs.calls()) {
    if (call.kind == CallKind::wait_for_object) ++waits;
  }
  EXPECT_EQ(waits, fs.writes().size());
  EXPECT_EQ(fs.count(CallKind::release_mutex), waits);
}

// The guard cannot be had: no byte is written without it, and the write
// fails, whether it comes while the walk runs or in finish.
struct UnavailableCase {
  const char* name;
  std::function<void(FakeVolume&)> setup;
  std::size_t waits;  // wait_for_object calls of the write
};

void PrintTo(const UnavailableCase& c, std::ostream* out) { *out << c.name; }

class GuardUnavailable : public ::testing::TestWithParam<UnavailableCase> {};

TEST_P(GuardUnavailable, FailsTheWriteAndWritesNothing) {
  for (const bool in_finish : {false, true}) {
    SCOPED_TRACE(in_finish ? "in finish" : "while the walk runs");
    FakeVolume fs;
    fs.add_file_with_content(reliability::kTxt, "earlier\n");
    GetParam().setup(fs);
    auto writer = ResultsWriter::open(fs, reliability::kTxt, ResultsFormat{});
    ASSERT_TRUE(writer);
    if (in_finish) {
      ASSERT_TRUE(writer->write_hit(u"n", u"C:\\n"));
      EXPECT_FALSE(writer->finish());
    } else {
      // Longer than the buffer: straight to the file.
      EXPECT_FALSE(writer->write_hit(u"n", Path(9000, u'x')));
      EXPECT_FALSE(writer->finish());
    }
    EXPECT_FALSE(writer->cancelled());
    EXPECT_TRUE(fs.writes().empty());
    EXPECT_EQ(fs.content(reliability::kTxt), "earlier\n");
    EXPECT_EQ(fs.count(CallKind::wait_for_object), GetParam().waits);
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(fs.held_mutexes(), 0u);
    for (const std::string& misuse : fs.misuse()) ADD_FAILURE() << misuse;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardUnavailable,
    ::testing::Values(
        // A mutex of that name that cannot be opened may well exist.
        UnavailableCase{"NoMutex",
                        [](FakeVolume& fs) {
                          fs.fail_call(CallKind::create_mutex, 0,
                                       os::kErrorAccessDenied);
                        },
                        0},
        UnavailableCase{"WaitFails",
                        [](FakeVolume& fs) {
                          fs.fail_call(CallKind::wait_for_object, 0,
                                       os::kErrorInvalidHandle);
                        },
                        1},
        // Slice after slice, for the whole limit.
        UnavailableCase{"HeldElsewhereForTheWholeLimit",
                        [](FakeVolume& fs) { fs.hold_mutexes_elsewhere(0); },
                        kResultsGuardTimeoutMs / kResultsGuardSliceMs}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultsGuard, ASliceThatTimesOutIsWaitedAgain) {
  fs.fail_call(CallKind::wait_for_object, 0, os::kWaitTimeout);
  auto writer = open();
  ASSERT_TRUE(writer);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(writer->write_hit(u"n", line_of(200)));
  }
  ASSERT_TRUE(writer->finish());
  ASSERT_EQ(fs.writes().size(), 3u);
  for (const auto& write : fs.writes()) EXPECT_TRUE(write.guarded);
  EXPECT_EQ(fs.content(reliability::kTxt).size(), 100u * 200u);
  EXPECT_EQ(fs.count(CallKind::wait_for_object), 4u);
}

// Another process takes the guard before the second write and keeps it;
// the host cancels during wait number `wait`.
void busy_from_second_write(FakeVolume& fs, volatile std::int32_t& cancel,
                            std::size_t wait) {
  fs.hold_mutexes_elsewhere(1);
  fs.set_fault_hook([&cancel, wait](const testing::Call& call) {
    if (call.kind == CallKind::wait_for_object && call.kind_index == wait) {
      cancel = 1;
    }
    return os::kErrorSuccess;
  });
}

// 40 lines of 200 bytes fill the buffer; the 41st flushes them.
TEST_F(ResultsGuard, ACancelWhileTheGuardIsBusyStopsTheWriter) {
  volatile std::int32_t cancel = 0;
  busy_from_second_write(fs, cancel, 3);
  auto writer =
      ResultsWriter::open(fs, reliability::kTxt, ResultsFormat{}, &cancel);
  ASSERT_TRUE(writer);
  for (int i = 0; i < 80; ++i) {
    ASSERT_TRUE(writer->write_hit(u"n", line_of(200))) << i;
  }
  EXPECT_EQ(writer->unwritten_hits(), 40u);
  EXPECT_FALSE(writer->write_hit(u"n", line_of(200)));
  EXPECT_TRUE(writer->cancelled());
  EXPECT_FALSE(writer->finish());
  // The first 40 lines, the others discarded unwritten.
  EXPECT_EQ(writer->unwritten_hits(), 40u);
  EXPECT_EQ(fs.content(reliability::kTxt).size(), 40u * 200u);
  EXPECT_EQ(fs.writes().size(), 1u);
  EXPECT_EQ(fs.count(CallKind::wait_for_object), 4u);
  fs.set_fault_hook(nullptr);
}

// A cancel counts only while the guard is busy: a free one is taken, so
// that a cancelled search still writes out every line it counted.
TEST_F(ResultsGuard, ACancelLetsAWriteWhoseGuardIsFreeGoAhead) {
  const volatile std::int32_t cancel = 1;
  auto writer =
      ResultsWriter::open(fs, reliability::kTxt, ResultsFormat{}, &cancel);
  ASSERT_TRUE(writer);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(writer->write_hit(u"n", line_of(200)));
  }
  ASSERT_TRUE(writer->finish());
  EXPECT_FALSE(writer->cancelled());
  EXPECT_EQ(fs.content(reliability::kTxt).size(), 100u * 200u);
}

// Through the whole search: a cancel while the guard is busy returns the
// hits whose lines are in the file; a guard that cannot be had fails the
// call with -21 while the walk runs and -22 in its last write.
class GuardedSearch : public ::testing::Test {
 protected:
  static std::int32_t search(FakeVolume& volume,
                             const volatile std::int32_t* cancel = nullptr) {
    SearchArguments args;
    args.method = reliability::kMethod;
    args.root_dir = u"C:\\r";
    args.cancel_flag = cancel;
    return quelp::search(volume, args);
  }
  std::vector<std::string> added_lines() {
    std::string tail;
    const std::string& content = fs.content(reliability::kTxt);
    const auto lines = reliability::split_lines(
        content.substr(reliability::kEarlierLines.size()), tail);
    EXPECT_EQ(tail, "");
    return lines;
  }
  void TearDown() override {
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(fs.held_mutexes(), 0u);
    for (const std::string& misuse : fs.misuse()) ADD_FAILURE() << misuse;
    for (const auto& write : fs.writes()) EXPECT_TRUE(write.guarded);
  }
  FakeVolume fs;
};

TEST_F(GuardedSearch, ACancelWhileTheGuardIsBusyCountsTheLinesWritten) {
  FakeVolume free_guard;
  reliability::build_tree(free_guard);
  const std::int32_t all = search(free_guard);
  ASSERT_GT(all, 0);
  ASSERT_GE(free_guard.writes().size(), 3u)
      << "the tree's lines fill the buffer twice";

  reliability::build_tree(fs);
  volatile std::int32_t cancel = 0;
  busy_from_second_write(fs, cancel, 5);
  const std::int32_t status = search(fs, &cancel);
  fs.set_fault_hook(nullptr);
  EXPECT_GT(status, 0);
  EXPECT_LT(status, all);
  EXPECT_EQ(added_lines().size(), static_cast<std::size_t>(status));
  EXPECT_EQ(fs.writes().size(), 1u);
}

TEST_F(GuardedSearch, AGuardThatCannotBeHadFailsTheCall) {
  reliability::build_tree(fs);
  fs.hold_mutexes_elsewhere(0);
  EXPECT_EQ(search(fs), QUELP_STATUS_WRITE_FAILED);
  EXPECT_TRUE(added_lines().empty());
}

TEST_F(GuardedSearch, AGuardThatCannotBeHadInTheLastWriteFailsTheCall) {
  fs.add_file_with_content(reliability::kTxt, reliability::kEarlierLines);
  fs.add_file(u"C:\\r\\a.txt");
  fs.fail_call(CallKind::wait_for_object, 0, os::kErrorInvalidHandle);
  EXPECT_EQ(search(fs), QUELP_STATUS_FINISH_FAILED);
  EXPECT_TRUE(added_lines().empty());
}

TEST_F(ResultsGuard, AnAbandonedMutexIsOwnedAndReleased) {
  // A writer that ended mid-write left the mutex abandoned: the wait owns it.
  fs.fail_call(CallKind::wait_for_object, 0, os::kWaitAbandoned);
  auto writer = open();
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->write_hit(u"n", line_of(10)));
  ASSERT_TRUE(writer->finish());
  ASSERT_EQ(fs.writes().size(), 1u);
  EXPECT_TRUE(fs.writes().front().guarded);
  EXPECT_EQ(fs.count(CallKind::release_mutex), 1u);
}

}  // namespace
}  // namespace quelp
