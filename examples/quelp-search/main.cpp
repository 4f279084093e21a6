// quelp-search: searches a folder tree with quelp.dll and tells where the
// hits went.
//
//   quelp-search [options] ROOT
//
// It loads quelp.dll at run time, the way most hosts do, from its own folder
// unless --dll names another. The search runs on a worker thread; the main
// thread shows the progress on a console, and Ctrl+C sets the cancel word.
//
// Exit codes: 0 the search ran to its end, 1 it failed (or quelp.dll could
// not be used), 2 bad usage, 130 cancelled with Ctrl+C.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

#include "console.h"
#include "library.h"
#include "options.h"
#include "quelp.h"
#include "results_file.h"
#include "root_check.h"

namespace quelp_search {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 130;

// --- Status words
// -------------------------------------------------------------

struct StatusName {
  std::int32_t code;
  const wchar_t* name;
  const wchar_t* words;
};

constexpr StatusName kStatusNames[] = {
    {QUELP_STATUS_BAD_METHOD, L"QUELP_STATUS_BAD_METHOD",
     L"the DLL refused the method name"},
    {QUELP_STATUS_BAD_ROOT, L"QUELP_STATUS_BAD_ROOT",
     L"ROOT is not an existing folder"},
    {QUELP_STATUS_NO_PROFILE, L"QUELP_STATUS_NO_PROFILE",
     L"the user profile folder is unavailable"},
    {QUELP_STATUS_NO_DESKTOP, L"QUELP_STATUS_NO_DESKTOP",
     L"the Desktop folder is unavailable"},
    {QUELP_STATUS_OPEN_FAILED, L"QUELP_STATUS_OPEN_FAILED",
     L"the results file can be neither opened nor created"},
    {QUELP_STATUS_WRITE_FAILED, L"QUELP_STATUS_WRITE_FAILED",
     L"writing to the results file failed"},
    {QUELP_STATUS_FINISH_FAILED, L"QUELP_STATUS_FINISH_FAILED",
     L"the last write to the results file failed"},
    {QUELP_STATUS_OUT_OF_MEMORY, L"QUELP_STATUS_OUT_OF_MEMORY",
     L"memory ran out"},
};

std::wstring status_words(std::int32_t status, bool cancelled) {
  if (status >= 0) return cancelled ? L"cancelled" : L"done";
  for (const StatusName& known : kStatusNames) {
    if (known.code == status) {
      return std::wstring(known.name) + L": " + known.words;
    }
  }
  return L"an unknown status";
}

// Whether the search touched the results file at all.
bool reached_results_file(std::int32_t status) {
  return status >= 0 || status == QUELP_STATUS_OPEN_FAILED ||
         status == QUELP_STATUS_WRITE_FAILED ||
         status == QUELP_STATUS_FINISH_FAILED ||
         status == QUELP_STATUS_OUT_OF_MEMORY;
}

// The error line on stderr, naming the path the failure is about.
std::wstring failure_message(std::int32_t status, const Options& options,
                             const std::wstring& results) {
  switch (status) {
    case QUELP_STATUS_BAD_ROOT:
      return why_no_folder(options.root);
    case QUELP_STATUS_OPEN_FAILED:
      return L"cannot open or create " + results;
    case QUELP_STATUS_WRITE_FAILED:
    case QUELP_STATUS_FINISH_FAILED:
      return L"writing to " + results + L" failed";
    default:
      return status_words(status, false);
  }
}

// --- The search
// -----------------------------------------------------------------

// The cancel word: the console handler writes it, the DLL reads it.
volatile LONG g_cancel = 0;

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The first Ctrl+C stops the search; a second one ends the tool at once,
  // through the default handler.
  return InterlockedExchange(&g_cancel, 1) == 0 ? TRUE : FALSE;
}

struct Job {
  SearchFunction search;
  const Options* options;
  std::int32_t status;
};

DWORD WINAPI run_job(void* parameter) {
  Job& job = *static_cast<Job*>(parameter);
  const Options& o = *job.options;
  job.status =
      job.search(QUELP_METHOD_NAME, o.root, o.ext ? o.ext->c_str() : nullptr,
                 o.keyword, o.min_mib, o.csv, o.sjis, o.dirs,
                 reinterpret_cast<const volatile std::int32_t*>(&g_cancel));
  return 0;
}

std::wstring seconds_text(double seconds, int decimals) {
  wchar_t text[32];
  std::swprintf(text, sizeof text / sizeof text[0], L"%.*f", decimals, seconds);
  return text;
}

class Stopwatch {
 public:
  Stopwatch() {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&start_);
  }
  [[nodiscard]] double seconds() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - start_.QuadPart) /
           static_cast<double>(frequency_.QuadPart);
  }

 private:
  LARGE_INTEGER frequency_;
  LARGE_INTEGER start_;
};

// Waits for the search; on a console, redraws one progress line meanwhile.
void wait_for(HANDLE worker, bool show_progress, AppendedLines& lines,
              const Stopwatch& clock) {
  if (!show_progress) {
    WaitForSingleObject(worker, INFINITE);
    return;
  }
  std::size_t drawn = 0;
  while (WaitForSingleObject(worker, 200) == WAIT_TIMEOUT) {
    std::wstring line = L"\r" + seconds_text(clock.seconds(), 1) + L" s, " +
                        std::to_wstring(lines.poll()) + L" hits so far";
    if (g_cancel != 0) line += L", stopping";
    const std::size_t length = line.size();
    if (length < drawn) line.append(drawn - length, L' ');
    drawn = length;
    err(line);
  }
  if (drawn > 0) err(L"\r" + std::wstring(drawn, L' ') + L"\r");
}

// --- The commands
// -------------------------------------------------------------

int show_version(const Library& library, const std::wstring& dll) {
  out(L"quelp-search " QUELP_VERSION_STRING L"\n");
  if (library.get() == nullptr) {
    err(L"quelp-search: cannot load " + dll + L" (" +
        system_message(library.load_error()) + L")\n");
    return kExitFailed;
  }
  const std::wstring path = library.loaded_path();
  const auto version = file_version(path);
  out(L"quelp.dll " +
      (version ? *version : std::wstring(L"(no version resource)")) + L" (" +
      path + L")\n");
  return kExitDone;
}

// What --ext handed to the DLL, when the user wrote it another way.
std::wstring ext_line(const Options& options) {
  std::wstring line = L"ext:     ";
  line += options.ext ? L"\"" + *options.ext + L"\"" : L"none";
  if (!options.ext || *options.ext != options.ext_given) {
    line += L" (given as \"" + options.ext_given + L"\")";
  }
  return line + L"\n";
}

int run_search(const Options& options, SearchFunction search) {
  // With --print, stdout carries the lines and the report goes to stderr.
  const auto report = options.print ? err : out;
  if (!options.ext_given.empty() || options.ext) report(ext_line(options));

  const std::wstring results = results_file(options.csv);
  // This search's lines are what the file gains after this size.
  const std::uint64_t start = file_size(results);
  AppendedLines lines(results, start);
  Job job{search, &options, 0};
  SetConsoleCtrlHandler(on_console_event, TRUE);
  const Stopwatch clock;
  const Handle worker(CreateThread(nullptr, 0, run_job, &job, 0, nullptr));
  if (!worker.valid()) {
    err(L"quelp-search: cannot start a thread (" +
        system_message(GetLastError()) + L")\n");
    return kExitFailed;
  }
  wait_for(worker.get(),
           !options.quiet && is_console(GetStdHandle(STD_ERROR_HANDLE)), lines,
           clock);
  const double seconds = clock.seconds();

  const bool cancelled = g_cancel != 0 && job.status >= 0;
  report(L"status:  " + std::to_wstring(job.status) + L" (" +
         status_words(job.status, cancelled) + L")\n");
  if (job.status >= 0) {
    report(L"hits:    " + std::to_wstring(job.status) + L"\n");
  }
  report(L"time:    " + seconds_text(seconds, 3) + L" s\n");
  if (reached_results_file(job.status)) {
    report(L"results: " +
           (results.empty() ? std::wstring(L"(the Desktop folder is unknown)")
                            : results) +
           L"\n");
  }
  if (job.status < 0) {
    err(L"quelp-search: " + failure_message(job.status, options, results) +
        L"\n");
    return kExitFailed;
  }
  if (options.print) {
    auto bytes = read_from(results, start);
    if (!bytes) {
      err(L"quelp-search: cannot read " + results + L"\n");
      return kExitFailed;
    }
    if (options.nul) {
      for (char& byte : *bytes) byte = byte == '\n' ? '\0' : byte;
    }
    write_bytes(GetStdHandle(STD_OUTPUT_HANDLE), *bytes,
                options.sjis == 1 ? 932 : CP_UTF8);
  }
  return cancelled ? kExitCancelled : kExitDone;
}

int run(int argc, wchar_t** argv) {
  Options options;
  const Parsed parsed = parse(argc, argv, options);
  if (parsed == Parsed::kHelp) {
    out(kUsage);
    return kExitDone;
  }
  if (parsed == Parsed::kBadUsage) return kExitUsage;

  const std::wstring dll = options.dll.empty() ? default_dll() : options.dll;
  const Library library(dll);
  if (parsed == Parsed::kVersion) return show_version(library, dll);
  if (library.get() == nullptr) {
    err(L"quelp-search: cannot load " + dll + L" (" +
        system_message(library.load_error()) + L")\n");
    return kExitFailed;
  }
  const SearchFunction search = library.search();
  if (search == nullptr) {
    err(L"quelp-search: " + dll + L" has no search_quelp\n");
    return kExitFailed;
  }
  return run_search(options, search);
}

}  // namespace
}  // namespace quelp_search

int wmain(int argc, wchar_t** argv) { return quelp_search::run(argc, argv); }
