// quelp-search: searches a folder tree with quelp.dll and tells where the
// hits went.
//
//   quelp-search [options] ROOT
//
// It loads quelp.dll at run time, the way most hosts do, from its own folder
// unless --dll names another. Each search runs on a worker thread; the main
// thread reads the results file as it grows, prints the new hits to stdout
// and the progress to a console, and Ctrl+C (or, with --cancel-on-eof, the
// end of stdin) sets the cancel word. stdout holds hits only; the report
// goes to stderr.
//
// Exit codes: 0 the search ran to its end (or stdout was closed), 1 it
// failed (or quelp.dll could not be used), 2 bad usage, 130 cancelled with
// Ctrl+C or by the end of stdin.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quelp.h"
#include "tool/console.h"
#include "tool/hit_lines.h"
#include "tool/hit_printer.h"
#include "tool/library.h"
#include "tool/options.h"
#include "tool/progress.h"
#include "tool/results_file.h"
#include "tool/root_check.h"

namespace quelp_search {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 130;

// --- Status words
// -------------------------------------------------------------

struct StatusWords {
  std::int32_t code;
  const wchar_t* words;
};

constexpr StatusWords kStatusWords[] = {
    {QUELP_STATUS_BAD_METHOD, L"the DLL refused the method name"},
    {QUELP_STATUS_BAD_ROOT, L"ROOT is not an existing folder"},
    {QUELP_STATUS_NO_PROFILE, L"the user profile folder is unavailable"},
    {QUELP_STATUS_NO_DESKTOP, L"the Desktop folder is unavailable"},
    {QUELP_STATUS_OPEN_FAILED,
     L"the results file can be neither opened nor created"},
    {QUELP_STATUS_WRITE_FAILED, L"writing to the results file failed"},
    {QUELP_STATUS_FINISH_FAILED, L"the last write to the results file failed"},
    {QUELP_STATUS_OUT_OF_MEMORY, L"memory ran out"},
};

// Why a search that returned a count ended before its walk did.
enum class Stop { kNone, kCtrlC, kStdinEnded, kStdoutClosed, kStdoutFailed };

std::wstring status_words(std::int32_t status, Stop stop) {
  if (status >= 0) {
    switch (stop) {
      case Stop::kNone:
        return L"done";
      case Stop::kCtrlC:
        return L"cancelled";
      case Stop::kStdinEnded:
        return L"cancelled: stdin reached its end";
      case Stop::kStdoutClosed:
        return L"stopped: stdout was closed";
      case Stop::kStdoutFailed:
        return L"stopped: printing to stdout failed";
    }
  }
  for (const StatusWords& known : kStatusWords) {
    if (known.code == status) return known.words;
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
    case QUELP_STATUS_BAD_ROOT: {
      std::wstring why = why_no_folder(options.root);
      // "C:\My Files\" reaches the tool as C:\My Files" (\" is a quote).
      if (std::wstring_view(options.root).ends_with(L'"')) {
        why +=
            L" (a quoted ROOT that ends in \\ needs it doubled: "
            L"\"C:\\My Files\\\\\")";
      }
      return why;
    }
    case QUELP_STATUS_OPEN_FAILED:
      return L"cannot open or create " + results;
    case QUELP_STATUS_WRITE_FAILED:
    case QUELP_STATUS_FINISH_FAILED:
      return L"writing to " + results + L" failed";
    default:
      return status_words(status, Stop::kNone);
  }
}

// --- The search
// -----------------------------------------------------------------

// The cancel word: the console handler, the stdin watcher and a failed
// print write it, the DLL reads it.
volatile LONG g_cancel = 0;
// 1 once the stdin watcher has seen the end of stdin.
volatile LONG g_stdin_ended = 0;

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The first Ctrl+C stops the search; a second one ends the tool at once,
  // through the default handler.
  return InterlockedExchange(&g_cancel, 1) == 0 ? TRUE : FALSE;
}

// --cancel-on-eof: reads stdin, throwing away what comes, until it ends or
// cannot be read (the writer's end of a pipe closed: 0 bytes, or error 109
// from an anonymous pipe), then cancels the search as Ctrl+C does. A host
// that cannot signal this process (VBA's WScript.Shell.Exec) cancels it by
// closing the pipe, and the library still writes out every counted line.
DWORD WINAPI watch_stdin(void*) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[256];
  DWORD got = 0;
  while (input != nullptr && input != INVALID_HANDLE_VALUE &&
         ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  InterlockedExchange(&g_stdin_ended, 1);
  InterlockedExchange(&g_cancel, 1);
  return 0;
}

struct Job {
  SearchFunction search;
  const Options* options;
  const wchar_t* ext;
  std::int32_t status;
};

DWORD WINAPI run_job(void* parameter) {
  Job& job = *static_cast<Job*>(parameter);
  const Options& o = *job.options;
  job.status = job.search(
      QUELP_METHOD_NAME, o.root, job.ext, o.keyword, o.min_mib, o.csv, o.sjis,
      o.dirs, reinterpret_cast<const volatile std::int32_t*>(&g_cancel));
  return 0;
}

// Whether a failed write to stdout means that its reader has gone (| head):
// Windows says 232, Wine 233; 109 for an anonymous pipe.
bool reader_gone(DWORD error) {
  return error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED ||
         error == ERROR_BROKEN_PIPE;
}

// Who set the cancel word: a failed print (its error), the end of stdin or
// Ctrl+C.
Stop why_cancelled(DWORD print_error) {
  if (print_error != 0) {
    return reader_gone(print_error) ? Stop::kStdoutClosed : Stop::kStdoutFailed;
  }
  return g_stdin_ended != 0 ? Stop::kStdinEnded : Stop::kCtrlC;
}

// How often the main thread reads the results file while a search runs.
constexpr DWORD kPollMilliseconds = 100;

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
std::wstring ext_line(const ExtFilter& filter) {
  std::wstring line = L"ext:     ";
  line += filter.ext ? L"\"" + *filter.ext + L"\"" : L"none";
  if (!filter.ext || *filter.ext != filter.given) {
    line += L" (given as \"" + filter.given + L"\")";
  }
  return line + L"\n";
}

std::wstring progress_text(double seconds, std::uint64_t lines, bool sjis) {
  std::wstring text = seconds_text(seconds, 1) + L" s, " +
                      std::to_wstring(lines) + L" hits so far";
  // The library tells how many hits there were only when it returns.
  if (sjis) text += L", Shift_JIS drops counted at the end";
  if (g_cancel != 0) text += L", stopping";
  return text;
}

// The searches of one run, one for each extension asked for, and what the
// results file gains meanwhile: the hits for stdout and the progress line.
class SearchRun {
 public:
  SearchRun(const Options& options, SearchFunction search)
      : options_(options),
        search_(search),
        results_(results_file(options.csv)),
        // This run's lines are what the file gains after this size.
        appended_(results_, file_size(results_)),
        printer_(GetStdHandle(STD_OUTPUT_HANDLE), options),
        progress_(!options.quiet &&
                  is_console(GetStdHandle(STD_ERROR_HANDLE))) {}

  int run();

 private:
  // Reads what the file gained and prints its hits.
  void take();
  // A line of the report, on stderr below the progress line.
  void report(const std::wstring& line) {
    progress_.clear();
    err(line);
  }
  // One search; false when it could not start.
  bool search(const ExtFilter* filter);

  const Options& options_;
  SearchFunction search_;
  const std::wstring results_;
  AppendedBytes appended_;
  HitLines lines_;
  HitPrinter printer_;
  ProgressLine progress_;
  const Stopwatch clock_;
  std::string bytes_;
  DWORD print_error_ = 0;  // stdout's, when printing failed
  std::int32_t status_ = 0;
  std::int64_t hits_ = 0;
};

void SearchRun::take() {
  bytes_.clear();
  appended_.read(bytes_);
  const std::vector<std::string_view>& whole = lines_.add(bytes_);
  if (!options_.print || whole.empty() || print_error_ != 0) return;
  if (printer_.on_console()) progress_.clear();
  print_error_ = printer_.print(whole);
  // No reader, no point in searching on.
  if (print_error_ != 0) InterlockedExchange(&g_cancel, 1);
}

bool SearchRun::search(const ExtFilter* filter) {
  if (filter != nullptr) report(ext_line(*filter));
  Job job{search_, &options_,
          filter != nullptr && filter->ext ? filter->ext->c_str() : nullptr, 0};
  const Handle worker(CreateThread(nullptr, 0, run_job, &job, 0, nullptr));
  if (!worker.valid()) {
    report(L"quelp-search: cannot start a thread (" +
           system_message(GetLastError()) + L")\n");
    return false;
  }
  while (WaitForSingleObject(worker.get(), kPollMilliseconds) == WAIT_TIMEOUT) {
    take();
    progress_.draw(
        progress_text(clock_.seconds(), lines_.count(), options_.sjis == 1));
  }
  take();
  status_ = job.status;
  return true;
}

int SearchRun::run() {
  SetConsoleCtrlHandler(on_console_event, TRUE);
  if (options_.cancel_on_eof) {
    // It blocks in ReadFile until stdin ends; the process ending ends it.
    const Handle watcher(
        CreateThread(nullptr, 0, watch_stdin, nullptr, 0, nullptr));
    if (!watcher.valid()) {
      report(L"quelp-search: cannot start a thread (" +
             system_message(GetLastError()) + L")\n");
      return kExitFailed;
    }
  }
  Stop stop = Stop::kNone;
  const std::size_t searches = options_.exts.empty() ? 1 : options_.exts.size();
  for (std::size_t i = 0; i < searches; ++i) {
    if (!search(options_.exts.empty() ? nullptr : &options_.exts[i])) {
      return kExitFailed;
    }
    if (status_ >= 0 && g_cancel != 0) {
      stop = why_cancelled(print_error_);
    }
    report(L"status:  " + std::to_wstring(status_) + L" (" +
           status_words(status_, stop) + L")\n");
    if (status_ < 0) break;
    hits_ += status_;
    if (stop != Stop::kNone) break;
  }
  if (status_ >= 0) {
    report(L"hits:    " + std::to_wstring(hits_) + L"\n");
    // Lines that another program appended meanwhile count as this run's.
    if (options_.sjis == 1) {
      const auto lines = static_cast<std::int64_t>(lines_.count());
      report(L"dropped: " + std::to_wstring(hits_ > lines ? hits_ - lines : 0) +
             L" (lines that Shift_JIS cannot hold)\n");
    }
  }
  report(L"time:    " + seconds_text(clock_.seconds(), 3) + L" s\n");
  if (reached_results_file(status_)) {
    report(L"results: " +
           (results_.empty() ? std::wstring(L"(the Desktop folder is unknown)")
                             : results_) +
           L"\n");
  }
  if (status_ < 0) {
    report(L"quelp-search: " + failure_message(status_, options_, results_) +
           L"\n");
    return kExitFailed;
  }
  switch (stop) {
    case Stop::kNone:
      return kExitDone;
    case Stop::kCtrlC:
    case Stop::kStdinEnded:
      return kExitCancelled;
    case Stop::kStdoutClosed:
      // As fd and rg end when the reader of their output has gone.
      return kExitDone;
    case Stop::kStdoutFailed:
      report(L"quelp-search: cannot write to stdout (" +
             system_message(print_error_) + L")\n");
      return kExitFailed;
  }
  return kExitDone;
}

int run(int argc, wchar_t** argv) {
  Options options;
  const Parsed parsed = parse(argc, argv, options);
  if (parsed == Parsed::kHelp) {
    out(usage());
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
  SearchRun run(options, search);
  return run.run();
}

}  // namespace
}  // namespace quelp_search

int wmain(int argc, wchar_t** argv) { return quelp_search::run(argc, argv); }
