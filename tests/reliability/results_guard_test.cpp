// The named mutex that concurrent calls appending to one results file take
// turns on, and what a write does when it cannot be had.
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

// The guard cannot be had: the write goes ahead without it, whether it
// comes while the walk runs or in finish, and every line arrives whole.
struct UnavailableCase {
  const char* name;
  std::function<void(FakeVolume&)> setup;
  std::size_t waits;        // wait_for_object calls of the write
  std::uint64_t waited_ms;  // what those waits could have cost
};

void PrintTo(const UnavailableCase& c, std::ostream* out) { *out << c.name; }

class GuardUnavailable : public ::testing::TestWithParam<UnavailableCase> {};

TEST_P(GuardUnavailable, WritesTheBlockUnguarded) {
  for (const bool in_finish : {false, true}) {
    SCOPED_TRACE(in_finish ? "in finish" : "while the walk runs");
    FakeVolume fs;
    fs.add_file_with_content(reliability::kTxt, "earlier\n");
    GetParam().setup(fs);
    auto writer = ResultsWriter::open(fs, reliability::kTxt, ResultsFormat{});
    ASSERT_TRUE(writer);
    // A short line waits in the buffer for finish; one longer than the
    // buffer goes straight to the file.
    const Path path = in_finish ? Path(u"C:\\n") : Path(9000, u'x');
    ASSERT_TRUE(writer->write_hit(u"n", path));
    ASSERT_TRUE(writer->finish());
    EXPECT_EQ(fs.content(reliability::kTxt),
              "earlier\nn\t" + testing::utf8(path) + "\n");
    ASSERT_EQ(fs.writes().size(), 1u);
    EXPECT_FALSE(fs.writes().front().guarded);
    EXPECT_EQ(fs.count(CallKind::wait_for_object), GetParam().waits);
    EXPECT_EQ(fs.waited_ms(), GetParam().waited_ms);
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(fs.held_mutexes(), 0u);
    for (const std::string& misuse : fs.misuse()) ADD_FAILURE() << misuse;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardUnavailable,
    ::testing::Values(
        // A mutex of that name that this process may not open.
        UnavailableCase{"MutexRefused",
                        [](FakeVolume& fs) {
                          fs.fail_call(CallKind::create_mutex, 0,
                                       os::kErrorAccessDenied);
                        },
                        0, 0},
        // Any process of the session can squat the name with an event.
        UnavailableCase{"NameTakenByAnEvent",
                        [](FakeVolume& fs) {
                          fs.add_other_object(
                              results_guard_name(reliability::kTxt));
                        },
                        0, 0},
        UnavailableCase{"WaitFails",
                        [](FakeVolume& fs) {
                          fs.fail_call(CallKind::wait_for_object, 0,
                                       os::kErrorInvalidHandle);
                        },
                        1, 0},
        // Slice after slice, for the whole limit.
        UnavailableCase{"HeldElsewhereForTheWholeLimit",
                        [](FakeVolume& fs) { fs.hold_mutexes_elsewhere(0); },
                        kResultsGuardLimitMs / kResultsGuardSliceMs,
                        kResultsGuardLimitMs}),
    [](const auto& info) { return std::string(info.param.name); });

// A holder that never lets go costs the limit once: every later write of
// the call only looks whether the guard has come free, and takes it then.
TEST_F(ResultsGuard, AWaitThatRanOutIsNotMadeAgain) {
  fs.hold_mutexes_elsewhere(0);
  auto writer = open();
  ASSERT_TRUE(writer);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(writer->write_hit(u"n", line_of(200)));
  }
  ASSERT_TRUE(writer->write_hit(u"n", line_of(9000)));
  ASSERT_TRUE(writer->finish());
  ASSERT_EQ(fs.writes().size(), 4u);
  for (const auto& write : fs.writes()) EXPECT_FALSE(write.guarded);
  EXPECT_EQ(fs.content(reliability::kTxt).size(), 100u * 200u + 9000u);
  EXPECT_EQ(fs.waited_ms(), kResultsGuardLimitMs);
  EXPECT_EQ(fs.count(CallKind::wait_for_object),
            kResultsGuardLimitMs / kResultsGuardSliceMs + 3);
}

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

// Another process takes the guard before wait number `busy` and keeps it;
// the host cancels during wait number `wait`.
void busy_then_cancelled(FakeVolume& fs, volatile std::int32_t& cancel,
                         std::size_t busy, std::size_t wait) {
  fs.hold_mutexes_elsewhere(busy);
  fs.set_fault_hook([&cancel, wait](const testing::Call& call) {
    if (call.kind == CallKind::wait_for_object && call.kind_index == wait) {
      cancel = 1;
    }
    return os::kErrorSuccess;
  });
}

// 40 lines of 200 bytes fill the buffer; the 41st flushes them. A cancel
// ends the wait for the busy guard, and the block goes out without it.
TEST_F(ResultsGuard, ACancelWhileTheGuardIsBusyEndsTheWaitAndCostsNoLine) {
  volatile std::int32_t cancel = 0;
  busy_then_cancelled(fs, cancel, 1, 3);
  auto writer =
      ResultsWriter::open(fs, reliability::kTxt, ResultsFormat{}, &cancel);
  ASSERT_TRUE(writer);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(writer->write_hit(u"n", line_of(200))) << i;
  }
  ASSERT_TRUE(writer->finish());
  fs.set_fault_hook(nullptr);
  EXPECT_EQ(fs.content(reliability::kTxt).size(), 100u * 200u);
  ASSERT_EQ(fs.writes().size(), 3u);
  EXPECT_TRUE(fs.writes()[0].guarded);
  EXPECT_FALSE(fs.writes()[1].guarded);
  EXPECT_FALSE(fs.writes()[2].guarded);
  // Waits 1 to 3 were slices; then only looks, one per write.
  EXPECT_EQ(fs.waited_ms(), 3u * kResultsGuardSliceMs);
  EXPECT_EQ(fs.count(CallKind::wait_for_object), 6u);
}

// A cancel counts only while the guard is busy: a free one is taken, so
// that a cancelled search still writes out every line it counted in turn.
TEST_F(ResultsGuard, ACancelLetsAWriteWhoseGuardIsFreeGoAhead) {
  const volatile std::int32_t cancel = 1;
  auto writer =
      ResultsWriter::open(fs, reliability::kTxt, ResultsFormat{}, &cancel);
  ASSERT_TRUE(writer);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(writer->write_hit(u"n", line_of(200)));
  }
  ASSERT_TRUE(writer->finish());
  EXPECT_EQ(fs.content(reliability::kTxt).size(), 100u * 200u);
  for (const auto& write : fs.writes()) EXPECT_TRUE(write.guarded);
}

// Writers that had to go without the guard at the same time, on a volume
// that appends as Windows does: their blocks interleave and every line
// arrives whole.
TEST_F(ResultsGuard, UnguardedWritersInterleaveWholeLines) {
  fs.hold_mutexes_elsewhere(0);
  std::vector<ResultsWriter> writers;
  for (int w = 0; w < 8; ++w) {
    auto writer = open();
    ASSERT_TRUE(writer);
    writers.push_back(std::move(*writer));
  }
  std::size_t lines = 0;
  for (int i = 0; i < 100; ++i) {
    for (std::size_t w = 0; w < writers.size(); ++w) {
      const std::size_t bytes = 100 + 61 * w;
      ASSERT_TRUE(writers[w].write_hit(u"n", line_of(bytes)));
      ++lines;
    }
  }
  for (ResultsWriter& writer : writers) ASSERT_TRUE(writer.finish());
  std::string tail;
  const auto written =
      reliability::split_lines(fs.content(reliability::kTxt), tail);
  EXPECT_EQ(tail, "");
  EXPECT_EQ(written.size(), lines);
  for (const std::string& line : written) {
    EXPECT_EQ((line.size() - 100) % 61, 0u) << "a line cut or joined";
  }
}

// Through the whole search: a guard that cannot be had, or a cancel while
// it is busy, costs no line and fails nothing; the count is the number of
// hits counted, each with its line.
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
  // The hits of the search over an untroubled volume.
  static std::int32_t all_hits() {
    FakeVolume free_guard;
    reliability::build_tree(free_guard);
    const std::int32_t all = search(free_guard);
    EXPECT_GE(free_guard.writes().size(), 3u)
        << "the tree's lines fill the buffer twice";
    return all;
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
  }
  FakeVolume fs;
};

TEST_F(GuardedSearch, ACancelWhileTheGuardIsBusyKeepsEveryCountedLine) {
  const std::int32_t all = all_hits();
  reliability::build_tree(fs);
  volatile std::int32_t cancel = 0;
  // The first write is a flush while the walk lists C:\\r\\many.
  busy_then_cancelled(fs, cancel, 0, 2);
  const std::int32_t status = search(fs, &cancel);
  fs.set_fault_hook(nullptr);
  // The walk stops at the entry after the write that saw the cancel.
  EXPECT_GT(status, 0);
  EXPECT_LT(status, all);
  EXPECT_EQ(added_lines().size(), static_cast<std::size_t>(status));
}

// The walk is over when finish waits: the cancel shortens that wait and
// changes nothing else.
TEST_F(GuardedSearch,
       ACancelDuringTheLastWriteChangesNothingWrittenOrReturned) {
  fs.add_file_with_content(reliability::kTxt, reliability::kEarlierLines);
  for (const char16_t* name :
       {u"C:\\r\\a.txt", u"C:\\r\\b.txt", u"C:\\r\\c.txt"}) {
    fs.add_file(name);
  }
  volatile std::int32_t cancel = 0;
  busy_then_cancelled(fs, cancel, 0, 2);
  EXPECT_EQ(search(fs, &cancel), 3);
  fs.set_fault_hook(nullptr);
  EXPECT_EQ(cancel, 1);
  EXPECT_EQ(added_lines(), (std::vector<std::string>{"a.txt\tC:\\r\\a.txt\n",
                                                     "b.txt\tC:\\r\\b.txt\n",
                                                     "c.txt\tC:\\r\\c.txt\n"}));
  EXPECT_EQ(fs.waited_ms(), 3u * kResultsGuardSliceMs);
}

TEST_F(GuardedSearch, AGuardThatCannotBeHadFailsNothing) {
  const std::int32_t all = all_hits();
  for (const bool squatted : {false, true}) {
    SCOPED_TRACE(squatted ? "an event squats the name" : "held for ever");
    FakeVolume volume;
    reliability::build_tree(volume);
    if (squatted) {
      volume.add_other_object(results_guard_name(reliability::kTxt));
    } else {
      volume.hold_mutexes_elsewhere(0);
    }
    EXPECT_EQ(search(volume), all);
    std::string tail;
    const auto lines =
        reliability::split_lines(volume.content(reliability::kTxt)
                                     .substr(reliability::kEarlierLines.size()),
                                 tail);
    EXPECT_EQ(tail, "");
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(all));
    EXPECT_LE(volume.waited_ms(), kResultsGuardLimitMs);
  }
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
