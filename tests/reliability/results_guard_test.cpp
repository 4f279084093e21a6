// The named mutex that concurrent calls appending to one results file take
// turns on.
#include "results/results_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "quelp.h"
#include "reliability/sweep_support.h"
#include "support/text_util.h"

namespace quelp {
namespace {

using testing::CallKind;
using testing::FakeVolume;

TEST(ResultsGuardName, OneNameForEverySpellingOfAPath) {
  const Path name = results_guard_name(u"C:\\Users\\Tester\\results_search.txt");
  EXPECT_EQ(testing::utf8(name).substr(0, 20), "Local\\quelp-results-");
  EXPECT_EQ(name.size(), 20u + 16u);
  // No further '\': a mutex name is no path.
  EXPECT_EQ(name.find(u'\\', 6), Path::npos);
  for (const PathView same :
       {u"c:\\users\\TESTER\\RESULTS_SEARCH.TXT",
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
    return ResultsWriter::open(fs, reliability::kTxt, 0, 0);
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
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(writer->write_hit(u"n", line_of(200)));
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

TEST_F(ResultsGuard, AMutexThatCannotBeMadeLeavesTheWritesUnguarded) {
  fs.fail_call(CallKind::create_mutex, 0, os::kErrorAccessDenied);
  auto writer = open();
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->write_hit(u"n", line_of(10)));
  ASSERT_TRUE(writer->finish());
  ASSERT_EQ(fs.writes().size(), 1u);
  EXPECT_FALSE(fs.writes().front().guarded);
  EXPECT_EQ(fs.count(CallKind::wait_for_object), 0u);
}

TEST_F(ResultsGuard, AWaitThatFailsOrTimesOutGivesTheGuardUp) {
  for (const os::Win32Error error : {os::kWaitTimeout, 6u}) {
    FakeVolume volume;
    volume.fail_call(CallKind::wait_for_object, 1, error);
    auto writer = ResultsWriter::open(volume, reliability::kTxt, 0, 0);
    ASSERT_TRUE(writer);
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(writer->write_hit(u"n", line_of(200)));
    }
    ASSERT_TRUE(writer->finish());
    ASSERT_GE(volume.writes().size(), 4u);
    EXPECT_TRUE(volume.writes()[0].guarded);
    for (std::size_t i = 1; i < volume.writes().size(); ++i) {
      EXPECT_FALSE(volume.writes()[i].guarded) << i;
    }
    // Every line arrived all the same.
    EXPECT_EQ(volume.content(reliability::kTxt).size(), 200u * 200u);
    EXPECT_EQ(volume.count(CallKind::wait_for_object), 2u);
    EXPECT_EQ(volume.open_handles(), 0u);
    EXPECT_TRUE(volume.misuse().empty());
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
