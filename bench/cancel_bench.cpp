// Cancel latency of quelp.dll under Wine: how long a search goes on after
// the host sets its cancel word from another thread, at moments spread over
// the whole search, and how long a call takes whose word already holds 1.
//
//   quelp_cancel_bench LABEL ROOT ROUNDS OUT_TSV
//
// Every search asks for the extension "zzq", which nothing has, so the
// figures are those of the walk and not of writing lines. One uncancelled
// search warms the caches, a second one is timed ("full"); then ROUNDS
// searches with the word set beforehand ("preset"), and ROUNDS searches
// whose word is set after 5% to 90% of the full time ("mid", or "ended"
// when the search was over by then). "first_call" times the root's first
// FindFirstFileExW alone. Each row of OUT_TSV: label, kind, round, delay
// (s, when the word was set), latency (s, from setting the word to the
// call's return; for the other kinds the whole call) and the result.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>
#include <thread>

#include "quelp.h"

namespace {

double now_seconds() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int32_t search(const std::wstring& root,
                    const volatile std::int32_t* cancel) {
  return search_quelp(QUELP_METHOD_NAME, root.c_str(), L"zzq", nullptr, -1, 0,
                      0, 0, cancel);
}

struct Row {
  const char* kind;
  int round;
  double delay;
  double latency;
  std::int32_t result;
};

// The word is set by this thread while another one runs the search.
Row cancelled_after(const std::wstring& root, int round, double delay) {
  alignas(4) volatile LONG word = 0;
  std::atomic<double> returned{0};
  std::int32_t result = 0;
  const double start = now_seconds();
  std::thread searcher([&] {
    result = search(root, reinterpret_cast<volatile std::int32_t*>(&word));
    returned = now_seconds();
  });
  while (now_seconds() - start < delay) Sleep(1);
  const double set = now_seconds();
  InterlockedExchange(&word, 1);
  searcher.join();
  // A search that ended before the store tells nothing about the cancel.
  const char* kind = returned < set ? "ended" : "mid";
  return Row{kind, round, set - start, returned - set, result};
}

// Wine reads a whole folder in its first FindFirstFileExW; no cancel can
// end a search inside that one call.
double first_listing_call(const std::wstring& root) {
  const std::wstring pattern = root + L"\\*";
  WIN32_FIND_DATAW data;
  const double start = now_seconds();
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, 0);
  const double seconds = now_seconds() - start;
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  return seconds;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fputs("usage: quelp_cancel_bench LABEL ROOT ROUNDS OUT_TSV\n", stderr);
    return 2;
  }
  char label[64];
  std::snprintf(label, sizeof label, "%ls", argv[1]);
  const std::wstring root = argv[2];
  const int rounds = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
  std::ofstream out(argv[4]);
  out << "label\tkind\tround\tdelay_s\tlatency_s\tresult\n";
  const auto write = [&](const Row& row) {
    out << label << '\t' << row.kind << '\t' << row.round << '\t' << row.delay
        << '\t' << row.latency << '\t' << row.result << '\n';
  };

  if (search(root, nullptr) < 0) {
    std::fputs("quelp_cancel_bench: the search failed\n", stderr);
    return 1;
  }
  const double begin = now_seconds();
  const std::int32_t full = search(root, nullptr);
  const double full_seconds = now_seconds() - begin;
  write(Row{"full", 0, 0, full_seconds, full});
  write(Row{"first_call", 0, 0, first_listing_call(root), 0});

  for (int round = 0; round < rounds; ++round) {
    const std::int32_t already = 1;
    const double start = now_seconds();
    const std::int32_t result = search(root, &already);
    write(Row{"preset", round, 0, now_seconds() - start, result});
  }
  for (int round = 0; round < rounds; ++round) {
    const double share =
        rounds == 1 ? 0.5 : 0.05 + 0.85 * round / (rounds - 1.0);
    write(cancelled_after(root, round, share * full_seconds));
  }
  std::printf("%s: full search %.3f s, %d rounds written\n", label,
              full_seconds, rounds);
  return 0;
}
