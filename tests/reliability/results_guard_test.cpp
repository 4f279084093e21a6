// The lock on the results file that concurrent calls appending to it take
// turns on, and what a write does when it cannot be had.
#include "results/results_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "quelp.h"
#include "reliability/sweep_support.h"
#include "search/search.h"
#include "support/create_file_spy.h"
#include "support/text_util.h"

namespace quelp {
namespace {

using testing::CallKind;
using testing::FakeVolume;

// A line of `bytes` bytes, LF included.
Path line_of(std::size_t bytes) {
  return Path(bytes - 3, u'x');  // name, TAB, path, LF: 1 + 1 + n + 1
}

// 100 lines of 200 bytes fill the buffer twice; one of 9000 bytes goes
// straight to the file: four writes.
void write_four_blocks(ResultsWriter& writer) {
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(writer.write_hit(u"n", line_of(200)));
  }
  ASSERT_TRUE(writer.write_hit(u"n", line_of(9000)));
}

void expect_clean(const FakeVolume& fs) {
  EXPECT_EQ(fs.open_handles(), 0u);
  EXPECT_EQ(fs.held_locks(), 0u);
  for (const std::string& misuse : fs.misuse()) ADD_FAILURE() << misuse;
}

class ResultsGuard : public ::testing::Test {
 protected:
  void TearDown() override { expect_clean(fs); }
  std::optional<ResultsWriter> open() {
    return ResultsWriter::open(fs, reliability::kTxt, ResultsFormat{});
  }
  FakeVolume fs;
};

TEST_F(ResultsGuard, HeldAroundEachWriteOfWholeLinesOnly) {
  testing::CreateFileSpy spy(fs);
  auto writer = ResultsWriter::open(spy, reliability::kTxt, ResultsFormat{});
  ASSERT_TRUE(writer);
  write_four_blocks(*writer);
  ASSERT_TRUE(writer->finish());
  ASSERT_EQ(fs.writes().size(), 4u);
  for (const auto& write : fs.writes()) {
    EXPECT_TRUE(write.guarded);
    EXPECT_EQ(write.data.back(), '\n');
  }
  // One lock and one unlock per write, nothing held between writes, and
  // no wait.
  EXPECT_EQ(fs.count(CallKind::lock_file), 4u);
  EXPECT_EQ(fs.count(CallKind::unlock_file), 4u);
  EXPECT_EQ(fs.count(CallKind::sleep), 0u);
  // The guard's handle is opened once, for reading only, sharing
  // everything, on the file as it was opened.
  ASSERT_EQ(spy.opens.size(), 2u);
  EXPECT_EQ(spy.opens[1].path, spy.opens[0].path);
  EXPECT_EQ(spy.opens[1].access, os::kAccessReadData);
  EXPECT_EQ(spy.opens[1].share, os::kShareAll);
  EXPECT_EQ(spy.opens[1].disposition, os::kCreateOpenExisting);
}

TEST_F(ResultsGuard, ACallThatWritesNothingOpensNoGuard) {
  auto writer = open();
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->finish());
  EXPECT_EQ(fs.count(CallKind::create_file), 1u);
  EXPECT_EQ(fs.count(CallKind::lock_file), 0u);
}

// The guard cannot be had: the write goes ahead without it, whether it
// comes while the walk runs or in finish, and every line arrives whole.
struct UnavailableCase {
  const char* name;
  std::function<void(FakeVolume&)> setup;
  bool waits_the_limit;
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
    EXPECT_EQ(fs.waited_ms(),
              GetParam().waits_the_limit ? kResultsGuardLimitMs : 0u);
    fs.release_locks_elsewhere();
    expect_clean(fs);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardUnavailable,
    ::testing::Values(
        // Another handle holds the file without read sharing; or a
        // process may append to the file but not read it.
        UnavailableCase{"FileCannotBeOpenedForReading",
                        [](FakeVolume& fs) {
                          fs.fail_call(CallKind::create_file, 1,
                                       os::kErrorSharingViolation);
                        },
                        false},
        UnavailableCase{"LockFailsOtherwise",
                        [](FakeVolume& fs) {
                          fs.fail_call(CallKind::lock_file, 0,
                                       os::kErrorNotEnoughMemory);
                        },
                        false},
        // Polled slice after slice, for the whole limit.
        UnavailableCase{"HeldElsewhereForTheWholeLimit",
                        [](FakeVolume& fs) {
                          fs.hold_lock_elsewhere(reliability::kTxt,
                                                 kResultsGuardOffset);
                        },
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

// A holder that never lets go costs the limit once: every later write of
// the call only looks whether the guard has come free.
TEST_F(ResultsGuard, AWaitThatRanOutIsNotMadeAgain) {
  fs.add_file_with_content(reliability::kTxt, "");
  fs.hold_lock_elsewhere(reliability::kTxt, kResultsGuardOffset);
  auto writer = open();
  ASSERT_TRUE(writer);
  write_four_blocks(*writer);
  ASSERT_TRUE(writer->finish());
  ASSERT_EQ(fs.writes().size(), 4u);
  for (const auto& write : fs.writes()) EXPECT_FALSE(write.guarded);
  EXPECT_EQ(fs.content(reliability::kTxt).size(), 100u * 200u + 9000u);
  EXPECT_EQ(fs.waited_ms(), kResultsGuardLimitMs);
  // One try after each sleep and one before the first; then one per write.
  EXPECT_EQ(fs.count(CallKind::lock_file), fs.count(CallKind::sleep) + 1 + 3);
  fs.release_locks_elsewhere();
}

// A holder that lets go within the limit is waited for; the first tries
// come quickly, and no sleep is longer than a slice.
TEST_F(ResultsGuard, AHolderThatLetsGoIsWaitedFor) {
  fs.add_file_with_content(reliability::kTxt, "");
  fs.hold_lock_elsewhere(reliability::kTxt, kResultsGuardOffset);
  fs.set_sleep_hook([this](std::uint64_t slept) {
    if (slept >= 300) fs.release_locks_elsewhere();
  });
  auto writer = open();
  ASSERT_TRUE(writer);
  write_four_blocks(*writer);
  ASSERT_TRUE(writer->finish());
  for (const auto& write : fs.writes()) EXPECT_TRUE(write.guarded);
  EXPECT_GE(fs.waited_ms(), 300u);
  EXPECT_LT(fs.waited_ms(), 300u + kResultsGuardSliceMs);
  EXPECT_GE(fs.count(CallKind::sleep), 300u / kResultsGuardSliceMs);
}

// The lock is the file's: a holder reaches it through whatever spelling of
// the path it opened, and lets go when its handle closes (as when its
// process dies).
struct Spelling {
  const char* name;
  std::u16string_view path;
};

void PrintTo(const Spelling& s, std::ostream* out) { *out << s.name; }

class GuardOfAnySpelling : public ::testing::TestWithParam<Spelling> {};

TEST_P(GuardOfAnySpelling, IsTheOneTheWriterWaitsFor) {
  FakeVolume fs;
  fs.add_file_with_content(reliability::kTxt, "");
  fs.add_drive(u"D:");
  fs.add_junction(u"D:\\desk", testing::kDesktop);
  fs.add_symlink(u"C:\\r.txt", reliability::kTxt, false);
  {
    os::FileHandle holder(fs);
    ASSERT_EQ(fs.create_file(std::u16string(GetParam().path).c_str(),
                             os::kAccessReadData, os::kShareAll,
                             os::kCreateOpenExisting, 0, holder.put()),
              os::kErrorSuccess);
    ASSERT_EQ(fs.lock_file(holder.get(), kResultsGuardOffset, 1),
              os::kErrorSuccess);
    auto writer = ResultsWriter::open(fs, reliability::kTxt, ResultsFormat{});
    ASSERT_TRUE(writer);
    fs.set_sleep_hook([&holder](std::uint64_t slept) {
      if (slept >= 100) holder.reset();  // closed without an unlock
    });
    ASSERT_TRUE(writer->write_hit(u"n", line_of(9000)));
    ASSERT_TRUE(writer->finish());
    fs.set_sleep_hook(nullptr);
  }
  ASSERT_EQ(fs.writes().size(), 1u);
  EXPECT_TRUE(fs.writes().front().guarded);
  EXPECT_GE(fs.waited_ms(), 100u);
  EXPECT_LT(fs.waited_ms(), kResultsGuardLimitMs);
  expect_clean(fs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardOfAnySpelling,
    ::testing::Values(
        Spelling{"Same", testing::kTxt},
        Spelling{"Extended",
                 u"\\\\?\\C:\\Users\\tester\\Desktop\\results_search.txt"},
        Spelling{"ThroughAJunctionOnAnotherDrive",
                 u"D:\\desk\\results_search.txt"},
        Spelling{"ThroughAFileSymlink", u"C:\\r.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// Anyone may open the file for its attributes, and an append-only handle
// may not read: neither can hold the guard, which a writer then takes at
// once.
TEST_F(ResultsGuard, AHandleThatCannotReadOrWriteTheDataCannotHoldIt) {
  fs.add_file_with_content(reliability::kTxt, "");
  for (const std::uint32_t access : {0u, os::kAccessAppendOnly}) {
    SCOPED_TRACE(access);
    os::FileHandle squatter(fs);
    ASSERT_EQ(fs.create_file(std::u16string(reliability::kTxt).c_str(), access,
                             os::kShareAll, os::kCreateOpenExisting, 0,
                             squatter.put()),
              os::kErrorSuccess);
    EXPECT_EQ(fs.lock_file(squatter.get(), kResultsGuardOffset, 1),
              os::kErrorAccessDenied);
    auto writer = open();
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write_hit(u"n", line_of(9000)));
    ASSERT_TRUE(writer->finish());
    EXPECT_TRUE(fs.writes().back().guarded);
    EXPECT_EQ(fs.waited_ms(), 0u);
  }
}

// Writers that had to go without the guard at the same time, on a volume
// that appends as Windows does: their blocks interleave and every line
// arrives whole.
TEST_F(ResultsGuard, UnguardedWritersInterleaveWholeLines) {
  fs.add_file_with_content(reliability::kTxt, "");
  fs.hold_lock_elsewhere(reliability::kTxt, kResultsGuardOffset);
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
  fs.release_locks_elsewhere();
}

// Through the whole search: a cancel stops the walk and nothing else; a
// guard that cannot be had costs no line and fails nothing; the count is
// the number of hits counted, each with its line.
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
  static std::vector<std::string> added_lines(const FakeVolume& volume) {
    std::string tail;
    const std::string& content = volume.content(reliability::kTxt);
    const auto lines = reliability::split_lines(
        content.substr(reliability::kEarlierLines.size()), tail);
    EXPECT_EQ(tail, "");
    return lines;
  }
  void TearDown() override { expect_clean(fs); }
  FakeVolume fs;
};

// The word is set while the first write waits for a busy guard, and the
// holder lets go later: that write and the last still wait and take the
// guard, and the walk stops at its next entry.
TEST_F(GuardedSearch, ACancelWhileTheGuardIsBusyDoesNotEndTheWait) {
  const std::int32_t all = all_hits();
  reliability::build_tree(fs);
  fs.hold_lock_elsewhere(reliability::kTxt, kResultsGuardOffset);
  volatile std::int32_t cancel = 0;
  fs.set_sleep_hook([this, &cancel](std::uint64_t slept) {
    cancel = 1;
    if (slept >= 200) fs.release_locks_elsewhere();
  });
  const std::int32_t status = search(fs, &cancel);
  fs.set_sleep_hook(nullptr);
  EXPECT_GT(status, 0);
  EXPECT_LT(status, all);
  EXPECT_EQ(added_lines(fs).size(), static_cast<std::size_t>(status));
  ASSERT_EQ(fs.writes().size(), 2u);
  for (const auto& write : fs.writes()) EXPECT_TRUE(write.guarded);
  EXPECT_GE(fs.waited_ms(), 200u);
}

// The walk is over when finish waits: a cancel then changes nothing at all.
TEST_F(GuardedSearch, ACancelDuringTheLastWriteChangesNothing) {
  fs.add_file_with_content(reliability::kTxt, reliability::kEarlierLines);
  for (const char16_t* name :
       {u"C:\\r\\a.txt", u"C:\\r\\b.txt", u"C:\\r\\c.txt"}) {
    fs.add_file(name);
  }
  fs.hold_lock_elsewhere(reliability::kTxt, kResultsGuardOffset);
  volatile std::int32_t cancel = 0;
  fs.set_sleep_hook([this, &cancel](std::uint64_t slept) {
    cancel = 1;
    if (slept >= 200) fs.release_locks_elsewhere();
  });
  EXPECT_EQ(search(fs, &cancel), 3);
  fs.set_sleep_hook(nullptr);
  EXPECT_EQ(added_lines(fs),
            (std::vector<std::string>{"a.txt\tC:\\r\\a.txt\n",
                                      "b.txt\tC:\\r\\b.txt\n",
                                      "c.txt\tC:\\r\\c.txt\n"}));
  ASSERT_EQ(fs.writes().size(), 1u);
  EXPECT_TRUE(fs.writes().front().guarded);
  EXPECT_GE(fs.waited_ms(), 200u);
}

// A word set before the call: the walk stops at once and the guard, free,
// is not even asked for, as nothing is written.
TEST_F(GuardedSearch, AWordSetBeforeTheCallWritesNothing) {
  reliability::build_tree(fs);
  const volatile std::int32_t cancel = 1;
  EXPECT_EQ(search(fs, &cancel), 0);
  EXPECT_TRUE(fs.writes().empty());
  EXPECT_EQ(fs.count(CallKind::lock_file), 0u);
}

TEST_F(GuardedSearch, AGuardThatCannotBeHadFailsNothing) {
  const std::int32_t all = all_hits();
  for (const bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable ? "the file cannot be opened for reading"
                            : "held for ever");
    FakeVolume volume;
    reliability::build_tree(volume);
    // A handle that shares writing but not reading: appends go on, the
    // guard's handle cannot be opened.
    os::FileHandle holder(volume);
    if (unreadable) {
      ASSERT_EQ(volume.create_file(std::u16string(reliability::kTxt).c_str(),
                                   os::kAccessReadData, 2,
                                   os::kCreateOpenExisting, 0, holder.put()),
                os::kErrorSuccess);
    } else {
      volume.hold_lock_elsewhere(reliability::kTxt, kResultsGuardOffset);
    }
    EXPECT_EQ(search(volume), all);
    EXPECT_EQ(added_lines(volume).size(), static_cast<std::size_t>(all));
    EXPECT_LE(volume.waited_ms(), kResultsGuardLimitMs);
    volume.release_locks_elsewhere();
  }
}

}  // namespace
}  // namespace quelp
