#include "reliability/sweep_support.h"

#include <gtest/gtest.h>

#include "quelp.h"

namespace quelp::reliability {

using testing::CallKind;
using testing::FakeVolume;

namespace {
constexpr std::uint64_t kMib = 1 << 20;
}  // namespace

void build_tree(FakeVolume& fs) {
  fs.add_file_with_content(kTxt, kEarlierLines);
  fs.add_file(u"C:\\r\\a.txt", 2 * kMib);
  fs.add_file(u"C:\\r\\sub\\b.jpg", 10);
  fs.add_file(u"C:\\r\\sub\\c.txt", 3 * kMib);
  fs.add_file(u"C:\\r\\sub\\deep\\d.txt", kMib);
  fs.add_file(u"C:\\r\\\u3042\u3044.txt", 2 * kMib);
  fs.add_file(u"C:\\r\\caf\u00e9.txt", 2 * kMib);  // no Shift_JIS form
  fs.add_file(std::u16string(u"C:\\r\\lone") + char16_t(0xD800) + u".txt",
              2 * kMib);
  fs.add_file(u"C:\\r\\trail.", 2 * kMib);
  fs.add_file(u"C:\\r\\con", 2 * kMib);
  fs.add_junction(u"C:\\r\\j", u"C:\\r\\sub");
  fs.add_symlink(u"C:\\r\\dangling", u"C:\\gone", false);
  fs.add_file(u"C:\\r\\node_modules\\x.txt", 2 * kMib);
  fs.add_file(u"C:\\r\\.hidden.txt", 2 * kMib);
  fs.add_file(u"C:\\r\\locked.txt", 5 * kMib).held_without_sharing = true;
  // 50 lines of about 200 bytes: more than the buffer holds.
  for (int i = 0; i < 50; ++i) {
    fs.add_file(u"C:\\r\\many\\" + std::u16string(90, u'm') +
                    std::u16string(1, char16_t(u'A' + i % 26)) +
                    std::u16string(1, char16_t(u'a' + i / 26)) + u".txt",
                (i % 2) * kMib);
  }
  // A line of more than the whole buffer, in UTF-8 and in Shift_JIS, goes
  // straight to the file.
  std::u16string deep = u"C:\\r\\z";
  for (int level = 0; level < 17; ++level) {
    deep += u"\\" + std::u16string(255, u'\u3042');
  }
  fs.add_file(deep + u"\\leaf.txt", kMib);
}

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"Utf8", false, false, false, 0, 0},
      {"Utf8SizeDirs", false, true, false, 0, 1},
      {"Utf8Cancelled", false, false, true, 1, 1},
      {"Utf8SizeCancelled", false, true, true, 0, 0},
      {"ShiftJis", true, false, false, 0, 1},
      {"ShiftJisSizeCsv", true, true, false, 1, 0},
      {"ShiftJisCancelled", true, false, true, 0, 0},
      {"ShiftJisSizeCancelled", true, true, true, 1, 1},
  };
  return all;
}

std::int32_t run_search(FakeVolume& fs, const Scenario& scenario, os::Os* os) {
  std::int32_t cancel = 0;
  SearchArguments args;
  args.method = kMethod;
  args.root_dir = u"C:\\r";
  args.min_size_mib = scenario.size_test ? 1 : -1;
  args.csv_output = scenario.csv_output;
  args.sjis_output = scenario.sjis ? 1 : 0;
  args.include_dirs = scenario.include_dirs;
  args.cancel_flag = &cancel;
  if (scenario.cancel) {
    fs.set_fault_hook([&cancel](const testing::Call& call) -> os::Win32Error {
      if (call.kind == CallKind::find_first && call.path.ends_with(u"\\z\\*")) {
        cancel = 1;
      }
      return os::kErrorSuccess;
    });
  }
  const std::int32_t status = search(os != nullptr ? *os : fs, args);
  fs.set_fault_hook(nullptr);
  return status;
}

std::u16string_view results_file(const Scenario& scenario) {
  return scenario.csv_output == 0 ? kTxt : kCsv;
}

std::string added_bytes(const FakeVolume& fs, const Scenario& scenario) {
  const std::u16string_view file = results_file(scenario);
  if (!fs.exists(file)) {
    EXPECT_NE(file, kTxt) << "the earlier results file is gone";
    return "<none>";
  }
  const std::string& content = fs.content(file);
  if (file == kTxt) {
    EXPECT_EQ(content.substr(0, kEarlierLines.size()), kEarlierLines);
    return content.substr(std::min(content.size(), kEarlierLines.size()));
  }
  return content;
}

std::vector<std::string> split_lines(std::string_view text, std::string& tail) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;
    lines.emplace_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  tail.assign(text.substr(start));
  return lines;
}

bool is_subsequence(const std::vector<std::string>& part,
                    const std::vector<std::string>& whole) {
  std::size_t at = 0;
  for (const std::string& line : part) {
    while (at < whole.size() && whole[at] != line) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

bool is_documented_status(std::int32_t status) {
  switch (status) {
    case QUELP_STATUS_BAD_METHOD:
    case QUELP_STATUS_BAD_ROOT:
    case QUELP_STATUS_NO_PROFILE:
    case QUELP_STATUS_NO_DESKTOP:
    case QUELP_STATUS_OPEN_FAILED:
    case QUELP_STATUS_WRITE_FAILED:
    case QUELP_STATUS_FINISH_FAILED:
    case QUELP_STATUS_OUT_OF_MEMORY:
      return true;
    default:
      return status >= 0;
  }
}

}  // namespace quelp::reliability
