// A file that a killed writer left ending inside a line.
#include "results/results_tail.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "results/results_writer.h"
#include "support/create_file_spy.h"
#include "support/fake_volume.h"
#include "support/text_util.h"

namespace quelp {
namespace {

using testing::CreateFileSpy;
using testing::FakeVolume;
using testing::kTxt;

struct TailCase {
  const char* name;
  std::string earlier;
  std::function<void(FakeVolume&)> fault;  // may be empty
  bool lf;                                 // the first write begins with LF
  std::size_t reads;    // read_file_at calls: the last byte is read once
  bool guarded = true;  // the guard's handle, which reads, could be opened
};

void PrintTo(const TailCase& c, std::ostream* out) { *out << c.name; }

class ResultsTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(ResultsTail, AFragmentKeepsItsLineAndTheNewLinesStayWhole) {
  const TailCase& c = GetParam();
  FakeVolume fs;
  fs.add_file_with_content(kTxt, c.earlier);
  if (c.fault) c.fault(fs);
  CreateFileSpy spy(fs);
  auto writer = ResultsWriter::open(spy, kTxt, ResultsFormat{});
  ASSERT_TRUE(writer.has_value());
  // Two flushes and a line straight to the file: only the first write looks.
  const std::u16string long_path = u"C:\\" + std::u16string(9000, u'p');
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(writer->write_hit(u"a", u"C:\\a"));
  ASSERT_TRUE(writer->write_hit(u"p", long_path));
  ASSERT_TRUE(writer->write_hit(u"b", u"C:\\b"));
  ASSERT_TRUE(writer->finish());

  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "a\tC:\\a\n";
  lines += "p\t" + testing::utf8(long_path) + "\nb\tC:\\b\n";
  EXPECT_EQ(fs.content(kTxt), c.earlier + (c.lf ? "\n" : "") + lines);
  EXPECT_EQ(fs.count(testing::CallKind::read_file_at), c.reads);
  EXPECT_EQ(fs.open_handles(), 0u);
  EXPECT_EQ(fs.held_locks(), 0u);
  for (const std::string& misuse : fs.misuse()) ADD_FAILURE() << misuse;
  for (const testing::WriteRecord& write : fs.writes()) {
    EXPECT_EQ(write.guarded, c.guarded);
  }
  // The second handle (the guard's) only reads, shares everything and opens
  // what exists.
  for (std::size_t i = 1; i < spy.opens.size(); ++i) {
    EXPECT_EQ(testing::utf8(spy.opens[i].path), testing::utf8(kTxt));
    EXPECT_EQ(spy.opens[i].access, 0x1u);  // FILE_READ_DATA
    EXPECT_EQ(spy.opens[i].share, 7u);
    EXPECT_EQ(spy.opens[i].disposition, 3u);  // OPEN_EXISTING
  }
  // All of it inside the guard, before the first write.
  bool held = false;
  bool written = false;
  for (const testing::Call& call : fs.calls()) {
    using testing::CallKind;
    held = held || call.kind == CallKind::lock_file;
    written = written || call.kind == CallKind::write_file;
    if (call.kind == CallKind::file_information ||
        call.kind == CallKind::read_file_at) {
      EXPECT_TRUE(held && !written) << call.index;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsTail,
    ::testing::Values(
        TailCase{"EmptyFileIsNotRead", "", {}, false, 0},
        TailCase{"EndsInLf", "earlier\tC:\\x\n", {}, false, 1},
        TailCase{"EndsInsideALine", "earlier\tC:\\x\npart", {}, true, 1},
        TailCase{"OneByteWithoutLf", "p", {}, true, 1},
        TailCase{"EndsInCr", "earlier\tC:\\x\r", {}, true, 1},
        // A byte-order mark that starts a line is no fragment: editors and
        // Excel make files that hold nothing else.
        TailCase{"OnlyAByteOrderMark", "\xEF\xBB\xBF", {}, false, 1},
        TailCase{"AByteOrderMarkAfterAWholeLine",
                 "earlier\tC:\\x\n\xEF\xBB\xBF",
                 {},
                 false,
                 1},
        TailCase{"AByteOrderMarkInsideALine", "part\xEF\xBB\xBF", {}, true, 1},
        TailCase{"TwoBytesOfAMark", "\xEF\xBB", {}, true, 1},
        // What cannot be read leaves the lines as they always followed.
        TailCase{"SizeUnreadable", "part",
                 [](FakeVolume& fs) {
                   fs.fail_call(testing::CallKind::file_information, 0,
                                os::kErrorAccessDenied);
                 },
                 false, 0},
        TailCase{"SecondOpenRefused", "part",
                 [](FakeVolume& fs) {
                   fs.fail_call(testing::CallKind::create_file, 1,
                                os::kErrorSharingViolation);
                 },
                 false, 0, false},
        TailCase{"ByteUnreadable", "part",
                 [](FakeVolume& fs) {
                   fs.fail_call(testing::CallKind::read_file_at, 0,
                                os::kErrorLockViolation);
                 },
                 false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultsTail, ACallWithoutHitsLeavesAFragmentAlone) {
  FakeVolume fs;
  fs.add_file_with_content(kTxt, "part");
  auto writer = ResultsWriter::open(fs, kTxt, ResultsFormat{});
  ASSERT_TRUE(writer.has_value());
  ASSERT_TRUE(writer->finish());
  EXPECT_EQ(fs.content(kTxt), "part");
  EXPECT_EQ(fs.count(testing::CallKind::read_file_at), 0u);
  EXPECT_EQ(fs.count(testing::CallKind::file_information), 0u);
}

// The LF is the call's first write: when it fails, so does the call, as the
// write of the lines would have, and nothing follows it.
TEST(ResultsTail, AFailedLfFailsTheWriteLikeAnyOther) {
  for (const bool in_finish : {false, true}) {
    FakeVolume fs;
    fs.add_file_with_content(kTxt, "part");
    fs.fail_write(0, os::kErrorDiskFull);
    auto writer = ResultsWriter::open(fs, kTxt, ResultsFormat{});
    ASSERT_TRUE(writer.has_value());
    if (in_finish) {
      ASSERT_TRUE(writer->write_hit(u"a", u"C:\\a"));
      EXPECT_FALSE(writer->finish());
    } else {
      EXPECT_FALSE(
          writer->write_hit(u"a", u"C:\\" + std::u16string(9000, u'p')));
      EXPECT_FALSE(writer->finish());
    }
    EXPECT_EQ(fs.content(kTxt), "part");
    ASSERT_EQ(fs.writes().size(), 1u);
    EXPECT_EQ(fs.writes().front().data, "\n");
    EXPECT_EQ(fs.open_handles(), 0u);
  }
}

}  // namespace
}  // namespace quelp
