// Per-entry costs of the search logic on in-memory data, and the Shift_JIS
// encoder beside glibc's iconv (CP932) on the same text in the same run.
// Run with repetitions and random interleaving, so that the pairs that
// tools/bench.sh divides were measured side by side.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "filter/entry_filter.h"
#include "paths/path.h"
#include "paths/text.h"
#include "results/results_writer.h"
#include "results/shift_jis.h"
#include "support/fake_volume.h"
#include "support/forwarding_os.h"
#include "walk/walk_entry.h"

namespace {

using quelp::Path;
using quelp::PathView;

// The in-memory volume, with every write accepted and dropped: the
// writer's cost without the file system's, and nothing piles up.
class DiscardingOs final : public quelp::testing::ForwardingOs<> {
 public:
  using ForwardingOs::ForwardingOs;
  quelp::os::Win32Error write_file(quelp::os::RawHandle, const void* data,
                                   std::uint32_t size,
                                   std::uint32_t& written) override {
    benchmark::DoNotOptimize(data);
    written = size;
    return quelp::os::kErrorSuccess;
  }
};

quelp::testing::FakeVolume volume;
DiscardingOs null_os(volume);

// A typical entry: a path of some 80 units, a name of some 20.
struct Sample {
  const char16_t* parent;
  const char16_t* name;
};
constexpr Sample kAscii = {
    u"C:\\Users\\tester\\Documents\\Projects\\2024\\quelp\\src\\results",
    u"results_writer_test.cpp"};
constexpr Sample kJapanese = {
    u"C:\\Users\\tester\\Documents\\写真\\二〇二四年\\家族旅行の記録",
    u"夏休みの写真資料.jpg"};

Sample sample_of(int which) { return which == 0 ? kAscii : kJapanese; }
const char* label_of(int which) { return which == 0 ? "ascii" : "japanese"; }

quelp::FilterOptions options_for(const char* ext, bool include_dirs) {
  quelp::FilterOptions options;
  if (ext != nullptr) options.ext_filter = std::string(ext);
  options.include_dirs = include_dirs;
  return options;
}

// An entry the extension rejects: the cost of most entries of a search.
void BM_JudgeRejected(benchmark::State& state) {
  const Sample sample = sample_of(static_cast<int>(state.range(0)));
  quelp::EntryFilter filter(options_for("zzq", false));
  const quelp::WalkEntry entry(null_os, sample.parent, sample.parent,
                               sample.name, 8, false, false);
  quelp::Hit hit;
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter.judge_entry(entry, hit));
  }
  state.SetLabel(label_of(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JudgeRejected)->Arg(0)->Arg(1);

// A hit: judged, its line built and put in the writer's buffer.
void BM_JudgeAndWrite(benchmark::State& state) {
  const Sample sample = sample_of(static_cast<int>(state.range(0)));
  const std::int32_t sjis = static_cast<std::int32_t>(state.range(1));
  quelp::EntryFilter filter(options_for(nullptr, true));
  const quelp::WalkEntry entry(null_os, sample.parent, sample.parent,
                               sample.name, 8, false, false);
  auto writer = quelp::ResultsWriter::open(null_os, quelp::testing::kTxt,
                                           quelp::results_format(0, sjis));
  if (!writer) throw std::runtime_error("writer");
  quelp::Hit hit;
  for (auto _ : state) {
    if (filter.judge_entry(entry, hit)) {
      // Listed below the root, so written as its folder and name.
      benchmark::DoNotOptimize(writer->write_listed_hit(
          hit.hit_name, hit.parent_dir, hit.file_name));
    }
  }
  state.SetLabel(std::string(label_of(static_cast<int>(state.range(0)))) +
                 (sjis == 1 ? " shift_jis" : " utf8"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JudgeAndWrite)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1});

// Texts for the converters: a result line, and 64 lines in one block.
std::u16string line_text(int which) {
  const Sample sample = sample_of(which);
  return std::u16string(sample.name) + u"\t" + sample.parent + u"\\" +
         sample.name + u"\n";
}
std::u16string text_of(int which, bool block) {
  std::u16string text;
  for (int i = 0; i < (block ? 64 : 1); ++i) text += line_text(which);
  return text;
}
const char* size_label(bool block) { return block ? "block" : "line"; }

// The same text without its LFs, for the Shift_JIS encoders: quelp encodes
// fields, which hold no line break, and both encoders get the same units.
std::u16string field_text_of(int which, bool block) {
  std::u16string text = text_of(which, block);
  std::erase(text, u'\n');
  return text;
}

void BM_Utf8(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const bool block = state.range(1) != 0;
  const std::u16string text = text_of(which, block);
  std::string out;
  out.reserve(4 * text.size());
  for (auto _ : state) {
    out.clear();
    quelp::append_utf8_lossy(text, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(label_of(which)) + " " + size_label(block));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(2 * text.size()));
}
BENCHMARK(BM_Utf8)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

void BM_ShiftJisQuelp(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const bool block = state.range(1) != 0;
  const std::u16string text = field_text_of(which, block);
  std::vector<char> out(2 * text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(quelp::encode_shift_jis_field(text, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(label_of(which)) + " " + size_label(block));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(2 * text.size()));
}
BENCHMARK(BM_ShiftJisQuelp)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1});

// glibc's converter on the same UTF-16 text, one iconv() call per text as
// a line writer would make it.
class Iconv {
 public:
  Iconv() : cd_(iconv_open("CP932", "UTF-16LE")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("iconv_open CP932");
    }
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  std::size_t convert(const std::u16string& text, std::vector<char>& out) {
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
    std::size_t in_left = 2 * text.size();
    char* cursor = out.data();
    std::size_t out_left = out.size();
    if (iconv(cd_, &in, &in_left, &cursor, &out_left) ==
        static_cast<std::size_t>(-1)) {
      throw std::runtime_error("iconv");
    }
    return out.size() - out_left;
  }

 private:
  iconv_t cd_;
};

void BM_ShiftJisIconv(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const bool block = state.range(1) != 0;
  const std::u16string text = field_text_of(which, block);
  std::vector<char> out(2 * text.size());
  Iconv converter;
  // Both converters give the same bytes for this text.
  std::vector<char> ours(2 * text.size());
  const std::size_t size = quelp::encode_shift_jis_field(text, ours.data());
  if (converter.convert(text, out) != size ||
      std::memcmp(out.data(), ours.data(), size) != 0) {
    throw std::runtime_error("iconv and quelp disagree");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(converter.convert(text, out));
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(label_of(which)) + " " + size_label(block));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(2 * text.size()));
}
BENCHMARK(BM_ShiftJisIconv)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1});

// The floor for an ASCII line: copying its bytes once.
void BM_Memcpy(benchmark::State& state) {
  const bool block = state.range(1) != 0;
  const std::u16string text = text_of(0, block);
  const std::string bytes(text.begin(), text.end());
  std::vector<char> out(bytes.size());
  for (auto _ : state) {
    std::memcpy(out.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string("ascii ") + size_label(block));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(2 * text.size()));
}
BENCHMARK(BM_Memcpy)->Args({0, 0})->Args({0, 1});

}  // namespace

BENCHMARK_MAIN();
