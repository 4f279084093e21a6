// How the results file is opened, and how lines reach it: buffering and
// the write loop.
#include "results/results_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/create_file_spy.h"
#include "support/fake_volume.h"
#include "support/text_util.h"

namespace quelp {
namespace {

using testing::CreateArguments;
using testing::CreateFileSpy;
using testing::FakeVolume;
using testing::kDesktop;
using testing::kTxt;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

TEST(ResultsWriterOpen, AsksForAppendOnlyAccessSharedWithEveryone) {
  FakeVolume fs;
  CreateFileSpy spy(fs);

  auto writer = ResultsWriter::open(spy, kTxt, ResultsFormat{});

  ASSERT_TRUE(writer.has_value());
  ASSERT_EQ(spy.opens.size(), 1u);
  const CreateArguments& open = spy.opens.front();
  EXPECT_EQ(testing::utf8(open.path), testing::utf8(kTxt));
  EXPECT_EQ(open.access, 0x120114u);
  EXPECT_EQ(open.share, 7u);
  EXPECT_EQ(open.disposition, 4u);  // OPEN_ALWAYS
  EXPECT_EQ(open.flags, 0u);
  // The open and the test that it is a disk file are the only system
  // calls: the file is neither read nor written, and the guard waits for
  // the first write.
  ASSERT_EQ(fs.calls().size(), 2u);
  EXPECT_EQ(fs.calls()[0].kind, testing::CallKind::create_file);
  EXPECT_EQ(fs.calls()[1].kind, testing::CallKind::file_type);
  EXPECT_EQ(fs.open_file_handles(), 1u);
  EXPECT_TRUE(writer->finish());
  EXPECT_EQ(fs.open_handles(), 0u);
}

TEST(ResultsWriterOpen, CreatesAMissingFileEmpty) {
  FakeVolume fs;
  ASSERT_FALSE(fs.exists(kTxt));

  auto writer = ResultsWriter::open(fs, kTxt, ResultsFormat{});

  ASSERT_TRUE(writer.has_value());
  ASSERT_TRUE(fs.exists(kTxt));
  EXPECT_EQ(fs.content(kTxt), "");
  EXPECT_TRUE(writer->finish());
  EXPECT_EQ(fs.content(kTxt), "");
  EXPECT_TRUE(fs.writes().empty());
}

TEST(ResultsWriterOpen, AppendsBehindWhatEarlierSearchesLeft) {
  FakeVolume fs;
  fs.add_file_with_content(kTxt, "earlier\tC:\\x\n");

  for (const char16_t* name : {u"one", u"two"}) {
    auto writer = ResultsWriter::open(fs, kTxt, ResultsFormat{});
    ASSERT_TRUE(writer.has_value());
    ASSERT_TRUE(writer->write_hit(name, u"C:\\y"));
    ASSERT_TRUE(writer->finish());
  }

  EXPECT_EQ(fs.content(kTxt), "earlier\tC:\\x\none\tC:\\y\ntwo\tC:\\y\n");
  EXPECT_EQ(fs.open_handles(), 0u);
}

struct RefusedCase {
  const char* name;
  std::function<void(FakeVolume&)> setup;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class ResultsWriterRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ResultsWriterRefused, LeavesNoWriterAndTheFileAsItWas) {
  FakeVolume fs;
  GetParam().setup(fs);
  const bool existed = fs.exists(kTxt);
  const std::uint32_t attributes = existed ? fs.node(kTxt).attributes : 0;
  const std::string content = existed ? fs.content(kTxt) : "";

  EXPECT_FALSE(ResultsWriter::open(fs, kTxt, ResultsFormat{}).has_value());

  ASSERT_EQ(fs.exists(kTxt), existed);
  if (existed) {
    EXPECT_EQ(fs.node(kTxt).attributes, attributes);
    EXPECT_EQ(fs.content(kTxt), content);
  }
  EXPECT_TRUE(fs.writes().empty());
  EXPECT_EQ(fs.open_handles(), 0u);
  EXPECT_TRUE(fs.misuse().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsWriterRefused,
    ::testing::Values(RefusedCase{"FolderAtThePath",
                                  [](FakeVolume& fs) { fs.add_folder(kTxt); }},
                      RefusedCase{"ReadOnlyFile",
                                  [](FakeVolume& fs) {
                                    fs.add_file_with_content(
                                        kTxt, "kept\n", os::kAttributeReadOnly);
                                  }},
                      RefusedCase{"HeldWithoutSharing",
                                  [](FakeVolume& fs) {
                                    fs.add_file_with_content(kTxt, "kept\n")
                                        .held_without_sharing = true;
                                  }},
                      RefusedCase{"DesktopFolderMissing",
                                  [](FakeVolume& fs) { fs.remove(kDesktop); }},
                      // What a link can name: the lines would go nowhere,
                      // or to whoever reads the other end.
                      RefusedCase{"APipe",
                                  [](FakeVolume& fs) {
                                    fs.add_file(kTxt).file_type =
                                        os::kFileTypePipe;
                                  }},
                      RefusedCase{"ADevice",
                                  [](FakeVolume& fs) {
                                    fs.add_file(kTxt).file_type =
                                        os::kFileTypeChar;
                                  }},
                      RefusedCase{"NoKnownType",
                                  [](FakeVolume& fs) {
                                    fs.add_file(kTxt).file_type =
                                        os::kFileTypeUnknown;
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultsWriterOpen, OpensALongResultsPathInItsExtendedForm) {
  FakeVolume fs;
  const std::u16string desktop =
      u"C:\\" + std::u16string(200, u'd') + u"\\" + std::u16string(77, u'e');
  fs.add_folder(desktop);
  const Path results = results_path(desktop, ResultsFormat{});
  ASSERT_EQ(results.size(), 300u);

  auto writer = ResultsWriter::open(fs, results, ResultsFormat{});

  ASSERT_TRUE(writer.has_value());
  ASSERT_EQ(fs.count(testing::CallKind::create_file), 1u);
  const auto open = std::find_if(
      fs.calls().begin(), fs.calls().end(), [](const testing::Call& call) {
        return call.kind == testing::CallKind::create_file;
      });
  EXPECT_EQ(testing::utf8(open->path), testing::utf8(u"\\\\?\\" + results));
  ASSERT_TRUE(writer->write_hit(u"a", u"C:\\a"));
  ASSERT_TRUE(writer->finish());
  EXPECT_EQ(fs.content(results), "a\tC:\\a\n");
}

// ---------------------------------------------------------------------------
// Buffering and the write loop

constexpr std::size_t kCapacity = 8192;

struct Hit {
  std::u16string name;
  std::u16string path;
};

// The hit whose tab-separated ASCII line is `bytes` long, made of one
// letter, so that every line of a test differs from the others.
Hit hit_of_length(std::size_t bytes, char letter) {
  const std::size_t text = bytes - 2;
  return {std::u16string(text / 2, static_cast<char16_t>(letter)),
          std::u16string(text - text / 2, static_cast<char16_t>(letter))};
}

std::string line_of_length(std::size_t bytes, char letter) {
  std::string line(bytes, letter);
  line[(bytes - 2) / 2] = '\t';
  line.back() = '\n';
  return line;
}

class WriterFixture {
 protected:
  WriterFixture() { fs_.add_file_with_content(kTxt, kEarlier); }

  std::optional<ResultsWriter> open() {
    return ResultsWriter::open(fs_, kTxt, ResultsFormat{});
  }

  // Hands in line i of `lengths`; the lines joined as they must reach the
  // file are kept in `all_`.
  bool write_line(ResultsWriter& writer, std::size_t i, std::size_t bytes) {
    const char letter = static_cast<char>('a' + i % 26);
    if (listed_ && bytes >= 4) return write_listed_line(writer, bytes, letter);
    const Hit hit = hit_of_length(bytes, letter);
    all_ += line_of_length(bytes, letter);
    return writer.write_hit(hit.name, hit.path);
  }

  // The same length as a hit below the root: name, tab, folder, separator,
  // name, LF.
  bool write_listed_line(ResultsWriter& writer, std::size_t bytes,
                         char letter) {
    const std::size_t name = (bytes - 3) / 3;
    const std::size_t folder = bytes - 3 - 2 * name;
    const std::string name_bytes(name, letter);
    all_ += name_bytes + '\t' + std::string(folder, letter) + '\\' +
            name_bytes + '\n';
    const std::u16string hit_name(name, static_cast<char16_t>(letter));
    return writer.write_listed_hit(
        hit_name, std::u16string(folder, static_cast<char16_t>(letter)),
        hit_name);
  }

  std::vector<std::size_t> requested(std::size_t from = 0) const {
    std::vector<std::size_t> sizes;
    for (std::size_t i = from; i < fs_.writes().size(); ++i) {
      sizes.push_back(fs_.writes()[i].requested);
    }
    return sizes;
  }

  // Every write asks for the bytes right behind those already written.
  void expect_writes_continue() const {
    std::size_t offset = 0;
    for (const testing::WriteRecord& write : fs_.writes()) {
      EXPECT_EQ(write.data, all_.substr(offset, write.requested))
          << "write at offset " << offset;
      offset += write.written;
    }
  }

  static constexpr const char* kEarlier = "earlier\tC:\\e\n";
  FakeVolume fs_;
  std::string all_;
  bool listed_ = false;  // lines of four bytes or more as listed hits
};

struct BufferCase {
  const char* name;
  std::vector<std::size_t> lines;      // byte lengths, in order
  std::vector<std::size_t> by_lines;   // write sizes while the lines go in
  std::vector<std::size_t> by_finish;  // and then in finish
};

void PrintTo(const BufferCase& c, std::ostream* out) { *out << c.name; }

class Buffering : public WriterFixture,
                  public ::testing::TestWithParam<BufferCase> {
 protected:
  void expect_writes_of(const BufferCase& c);
};

TEST_P(Buffering, WritesOnlyWhatDoesNotFitAndTheRestAtTheEnd) {
  expect_writes_of(GetParam());
}

// A listed hit's line may be built in place in the buffer; the writes are
// the same.
TEST_P(Buffering, ListedHitsWriteTheSame) {
  listed_ = true;
  expect_writes_of(GetParam());
}

void Buffering::expect_writes_of(const BufferCase& c) {
  auto writer = open();
  ASSERT_TRUE(writer.has_value());

  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    ASSERT_TRUE(write_line(*writer, i, c.lines[i])) << "line " << i;
  }
  EXPECT_EQ(requested(), c.by_lines);
  const std::size_t before_finish = fs_.writes().size();
  ASSERT_TRUE(writer->finish());
  EXPECT_EQ(requested(before_finish), c.by_finish);

  expect_writes_continue();
  for (const testing::WriteRecord& write : fs_.writes()) {
    EXPECT_EQ(write.written, write.requested);
  }
  EXPECT_EQ(fs_.content(kTxt), kEarlier + all_);
  EXPECT_EQ(fs_.open_handles(), 0u);
}

// 100 pending bytes leave 8092 free.
INSTANTIATE_TEST_SUITE_P(
    Edges, Buffering,
    ::testing::Values(
        BufferCase{"NothingPending", {}, {}, {}},
        BufferCase{"SmallLinesGather", {10, 20, 30}, {}, {60}},
        BufferCase{"PendingFreeMinus1Waits", {100, 8091}, {}, {8191}},
        BufferCase{"PendingFreeExactlyFillsAndWaits", {100, 8092}, {}, {8192}},
        BufferCase{
            "FullBufferLeavesWithTheNextLine", {100, 8092, 10}, {8192}, {10}},
        BufferCase{"FullBufferThenAWholeBufferLine",
                   {100, 8092, 8192},
                   {8192, 8192},
                   {}},
        BufferCase{"PendingFreePlus1FlushesFirst", {100, 8093}, {100}, {8093}},
        BufferCase{"OneByteFreeAndTheShortestLine", {8191, 2}, {8191}, {2}},
        BufferCase{"NinthLineOfAThousandFlushes",
                   {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
                   {8000},
                   {1000}},
        BufferCase{"Empty8191Waits", {8191}, {}, {8191}},
        BufferCase{"Empty8192GoesStraightOut", {8192}, {8192}, {}},
        BufferCase{"Empty8193GoesStraightOut", {8193}, {8193}, {}},
        BufferCase{"Pending8191FlushesAndWaits", {100, 8191}, {100}, {8191}},
        BufferCase{"Pending8192FlushesThenGoesStraightOut",
                   {100, 8192},
                   {100, 8192},
                   {}},
        BufferCase{"Pending8193FlushesThenGoesStraightOut",
                   {100, 8193},
                   {100, 8193},
                   {}},
        BufferCase{"BufferingResumesAfterALongLine",
                   {100, 9000, 50},
                   {100, 9000},
                   {50}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Fault {
  std::size_t write;  // index among the write calls
  bool error;         // fails with ERROR_DISK_FULL, else writes at most `limit`
  std::uint32_t limit = 0;
};

struct WriteLoopCase {
  const char* name;
  std::vector<std::size_t> lines;
  std::vector<Fault> faults;
  std::size_t fails_at;  // the line whose write_hit fails, lines.size() for
                         // finish, kNone when nothing fails
  std::vector<std::size_t> requested;  // every write call, in order
  std::size_t kept;  // bytes of the lines that reached the file
};

void PrintTo(const WriteLoopCase& c, std::ostream* out) { *out << c.name; }

class WriteLoop : public WriterFixture,
                  public ::testing::TestWithParam<WriteLoopCase> {};

TEST_P(WriteLoop, ContinuesShortWritesAndStopsForGoodOnAFailure) {
  const WriteLoopCase& c = GetParam();
  for (const Fault& fault : c.faults) {
    if (fault.error) {
      fs_.fail_write(fault.write, os::kErrorDiskFull);
    } else {
      fs_.limit_write(fault.write, fault.limit);
    }
  }
  auto writer = open();
  ASSERT_TRUE(writer.has_value());

  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    const bool written = write_line(*writer, i, c.lines[i]);
    if (i == c.fails_at) {
      EXPECT_FALSE(written) << "line " << i;
      EXPECT_EQ(fs_.open_handles(), 0u);
      break;
    }
    ASSERT_TRUE(written) << "line " << i;
  }
  const std::size_t writes_before_finish = fs_.writes().size();
  const bool finished = writer->finish();
  if (c.fails_at >= c.lines.size()) {
    EXPECT_EQ(finished, c.fails_at == kNone);
  } else {
    // The discarded bytes are not handed out again.
    EXPECT_EQ(fs_.writes().size(), writes_before_finish);
  }

  EXPECT_EQ(requested(), c.requested);
  expect_writes_continue();
  EXPECT_EQ(fs_.content(kTxt), kEarlier + all_.substr(0, c.kept));
  EXPECT_EQ(fs_.open_handles(), 0u);
  EXPECT_TRUE(fs_.misuse().empty()) << fs_.misuse().front();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteLoop,
    ::testing::Values(
        WriteLoopCase{"ShortFlushContinues",
                      {100, 8093},
                      {{0, false, 30}},
                      kNone,
                      {100, 70, 8093},
                      8193},
        WriteLoopCase{"ShortDirectWritesContinue",
                      {100, 9000},
                      {{1, false, 4096}, {2, false, 1}},
                      kNone,
                      {100, 9000, 4904, 4903},
                      9100},
        WriteLoopCase{"ShortFinishContinues",
                      {500},
                      {{0, false, 200}},
                      kNone,
                      {500, 300},
                      500},
        WriteLoopCase{"FlushError", {100, 8093}, {{0, true}}, 1, {100}, 0},
        WriteLoopCase{
            "FlushWritesNothing", {100, 8093}, {{0, false, 0}}, 1, {100}, 0},
        WriteLoopCase{"FlushErrorAfterAShortWrite",
                      {100, 200, 8000},
                      {{0, false, 50}, {1, true}},
                      2,
                      {300, 250},
                      50},
        WriteLoopCase{"FlushWritesNothingAfterAShortWrite",
                      {100, 200, 8000},
                      {{0, false, 50}, {1, false, 0}},
                      2,
                      {300, 250},
                      50},
        WriteLoopCase{"DirectWriteErrorKeepsTheFlushedBytes",
                      {100, 9000},
                      {{1, false, 3000}, {2, true}},
                      1,
                      {100, 9000, 6000},
                      3100},
        WriteLoopCase{
            "DirectWriteOfNothing", {9000}, {{0, false, 0}}, 0, {9000}, 0},
        WriteLoopCase{"DirectWriteErrorWithAnEmptyBuffer",
                      {8192},
                      {{0, true}},
                      0,
                      {8192},
                      0},
        WriteLoopCase{"FinishError", {10, 20}, {{0, true}}, 2, {30}, 0},
        WriteLoopCase{
            "FinishWritesNothing", {500}, {{0, false, 0}}, 1, {500}, 0},
        WriteLoopCase{"FinishErrorAfterAShortWrite",
                      {500},
                      {{0, false, 200}, {1, true}},
                      1,
                      {500, 300},
                      200},
        WriteLoopCase{"FinishErrorAfterEarlierWrites",
                      {100, 9000, 40},
                      {{2, true}},
                      3,
                      {100, 9000, 40},
                      9100}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelp
