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
// windows.h first: the shell header builds on it.
#include <shlobj.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>

#include "quelp.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 130;

using SearchFunction = decltype(&search_quelp);

// --- Output ------------------------------------------------------------------

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode) != 0;
}

// A console gets UTF-16 through WriteConsoleW, so that any path shows; a pipe
// or a file gets UTF-8.
void write_text(HANDLE handle, std::wstring_view text) {
  if (text.empty()) return;
  if (is_console(handle)) {
    DWORD written = 0;
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()),
                  &written, nullptr);
    return;
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                       static_cast<int>(text.size()), nullptr,
                                       0, nullptr, nullptr);
  if (size <= 0) return;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      bytes.data(), size, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
}

void out(std::wstring_view text) {
  write_text(GetStdHandle(STD_OUTPUT_HANDLE), text);
}
void err(std::wstring_view text) {
  write_text(GetStdHandle(STD_ERROR_HANDLE), text);
}

// --- Options -----------------------------------------------------------------

struct Options {
  const wchar_t* root = nullptr;
  const wchar_t* ext = nullptr;
  const wchar_t* keyword = nullptr;
  std::int32_t min_mib = -1;
  std::int32_t csv = 0;
  std::int32_t sjis = 0;
  std::uint8_t dirs = 0;
  bool quiet = false;
  std::wstring dll;  // empty: quelp.dll beside this tool
};

constexpr std::wstring_view kUsage =
    L"usage: quelp-search [options] ROOT\n"
    L"Searches the folder tree below ROOT with quelp.dll and appends one line\n"
    L"per hit (name, tab or comma, full path) to results_search.txt or\n"
    L"results_search.csv on your Desktop. Links are not entered; names that\n"
    L"begin with a dot and the folders $RECYCLE.BIN, System Volume\n"
    L"Information, .git, node_modules and AppData are passed over.\n"
    L"\n"
    L"options:\n"
    L"  --ext EXT        only files with this extension, without the dot, in\n"
    L"                   lower case (jpg matches Photo.JPG)\n"
    L"  --keyword TEXT   only names that contain TEXT (case-sensitive)\n"
    L"  --min-mib N      only files of at least N MiB (-1: no limit)\n"
    L"  --dirs           folders can be hits too\n"
    L"  --csv            comma-separated results_search.csv instead of the\n"
    L"                   tab-separated results_search.txt\n"
    L"  --sjis           Shift_JIS lines instead of UTF-8 (a hit whose line\n"
    L"                   Shift_JIS cannot hold is counted but not written)\n"
    L"  --quiet          no progress line on the console\n"
    L"  --dll PATH       the quelp.dll to use (default: beside this tool)\n"
    L"  --version        the version of this tool and of quelp.dll's header\n"
    L"  --help           this text\n"
    L"Options also take the form --ext=EXT; -- ends the options.\n"
    L"\n"
    L"Ctrl+C stops the search; the hits found so far stay in the file.\n"
    L"Exit codes: 0 done, 1 the search failed, 2 bad usage, 130 cancelled.\n";

enum class Parsed { kRun, kHelp, kVersion, kBadUsage };

Parsed bad_usage(std::wstring_view why) {
  err(L"quelp-search: ");
  err(why);
  err(L" (try --help)\n");
  return Parsed::kBadUsage;
}

bool parse_mib(const wchar_t* text, std::int32_t& value) {
  if (*text == L'\0') return false;
  wchar_t* end = nullptr;
  errno = 0;
  const long long number = std::wcstoll(text, &end, 10);
  if (errno != 0 || *end != L'\0' || number < -1 || number > INT32_MAX) {
    return false;
  }
  value = static_cast<std::int32_t>(number);
  return true;
}

Parsed parse(int argc, wchar_t** argv, Options& options) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view arg = argv[i];
    if (!options_end && arg == L"/?") return Parsed::kHelp;
    if (options_end || arg.size() < 2 || arg[0] != L'-') {
      if (options.root != nullptr) return bad_usage(L"only one ROOT, please");
      options.root = argv[i];
      continue;
    }
    if (arg == L"--") {
      options_end = true;
      continue;
    }
    // --name=value or --name value.
    std::wstring_view name = arg;
    const wchar_t* inline_value = nullptr;
    if (const auto equals = arg.find(L'='); equals != arg.npos) {
      name = arg.substr(0, equals);
      inline_value = argv[i] + equals + 1;
    }
    const auto value = [&]() -> const wchar_t* {
      if (inline_value != nullptr) return inline_value;
      return i + 1 < argc ? argv[++i] : nullptr;
    };
    const auto flag = [&](auto& field, auto on) {
      if (inline_value != nullptr) return false;
      field = on;
      return true;
    };
    bool ok = true;
    if (name == L"--help" || name == L"-h" || name == L"-?") {
      return Parsed::kHelp;
    } else if (name == L"--version") {
      return Parsed::kVersion;
    } else if (name == L"--ext") {
      ok = (options.ext = value()) != nullptr;
    } else if (name == L"--keyword") {
      ok = (options.keyword = value()) != nullptr;
    } else if (name == L"--dll") {
      const wchar_t* path = value();
      if (path != nullptr && *path == L'\0') {
        return bad_usage(L"--dll needs a path");
      }
      ok = path != nullptr;
      if (ok) options.dll = path;
    } else if (name == L"--min-mib") {
      const wchar_t* text = value();
      if (text == nullptr || !parse_mib(text, options.min_mib)) {
        return bad_usage(
            L"--min-mib needs a whole number from -1 to 2147483647");
      }
    } else if (name == L"--csv") {
      ok = flag(options.csv, 1);
    } else if (name == L"--sjis") {
      ok = flag(options.sjis, 1);
    } else if (name == L"--dirs") {
      ok = flag(options.dirs, std::uint8_t{1});
    } else if (name == L"--quiet") {
      ok = flag(options.quiet, true);
    } else {
      return bad_usage(L"unknown option " + std::wstring(arg));
    }
    if (!ok) {
      return bad_usage(inline_value != nullptr
                           ? std::wstring(name) + L" takes no value"
                           : L"incomplete option " + std::wstring(arg));
    }
  }
  if (options.root == nullptr) return bad_usage(L"ROOT is missing");
  return Parsed::kRun;
}

// --- The results file --------------------------------------------------------

// Where quelp.dll puts the results: the Desktop folder joined with the file
// name as the library joins them. Empty when the Desktop is unknown.
std::wstring results_file(std::int32_t csv) {
  PWSTR desktop = nullptr;
  std::wstring path;
  if (SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &desktop) == S_OK) {
    path = desktop;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') {
      path += L'\\';
    }
    path += csv != 0 ? L"results_search.csv" : L"results_search.txt";
  }
  CoTaskMemFree(desktop);
  return path;
}

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }

  [[nodiscard]] bool valid() const {
    return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr;
  }
  [[nodiscard]] HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Counts the lines appended to the results file since the search began. The
// library shares the file for reading and writes it in blocks, so the count
// trails the search a little; the final count is the search's own.
class AppendedLines {
 public:
  explicit AppendedLines(std::wstring path) : path_(std::move(path)) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!path_.empty() &&
        GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) {
      offset_ = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                data.nFileSizeLow;
    }
  }

  std::uint64_t poll() {
    if (!file_.valid() && !path_.empty()) {
      file_ = Handle(
          CreateFileW(path_.c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    if (!file_.valid()) return lines_;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset_);
    if (!SetFilePointerEx(file_.get(), position, nullptr, FILE_BEGIN)) {
      return lines_;
    }
    char block[65536];
    DWORD read = 0;
    while (ReadFile(file_.get(), block, sizeof block, &read, nullptr) &&
           read > 0) {
      offset_ += read;
      for (DWORD i = 0; i < read; ++i) lines_ += block[i] == '\n' ? 1 : 0;
    }
    return lines_;
  }

 private:
  std::wstring path_;
  Handle file_;
  std::uint64_t offset_ = 0;
  std::uint64_t lines_ = 0;
};

// --- The search --------------------------------------------------------------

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
  job.status = job.search(
      QUELP_METHOD_NAME, o.root, o.ext, o.keyword, o.min_mib, o.csv, o.sjis,
      o.dirs, reinterpret_cast<const volatile std::int32_t*>(&g_cancel));
  return 0;
}

class Library {
 public:
  explicit Library(const std::wstring& path)
      : module_(LoadLibraryW(path.c_str())) {}
  ~Library() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  [[nodiscard]] HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// quelp.dll beside this program: a full path, so that no quelp.dll in the
// current folder or on PATH is taken instead.
std::wstring default_dll() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(),
                                            static_cast<DWORD>(path.size()));
    if (length == 0) return L"quelp.dll";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  path.resize(path.find_last_of(L"\\/") + 1);
  return path + L"quelp.dll";
}

std::wstring system_message(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = L"error " + std::to_wstring(error);
  if (length > 0) {
    std::wstring message(buffer, length);
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' ||
            message.back() == L' ' || message.back() == L'.')) {
      message.pop_back();
    }
    text += L": " + message;
  }
  LocalFree(buffer);
  return text;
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
void wait_for(HANDLE worker, bool show_progress, const std::wstring& results,
              const Stopwatch& clock) {
  if (!show_progress) {
    WaitForSingleObject(worker, INFINITE);
    return;
  }
  AppendedLines lines(results);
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  switch (parse(argc, argv, options)) {
    case Parsed::kHelp:
      out(kUsage);
      return kExitDone;
    case Parsed::kVersion:
      out(L"quelp-search " QUELP_VERSION_STRING L"\n");
      return kExitDone;
    case Parsed::kBadUsage:
      return kExitUsage;
    case Parsed::kRun:
      break;
  }

  const std::wstring dll = options.dll.empty() ? default_dll() : options.dll;
  const Library library(dll);
  if (library.get() == nullptr) {
    err(L"quelp-search: cannot load " + dll + L" (" +
        system_message(GetLastError()) + L")\n");
    return kExitFailed;
  }
  Job job{reinterpret_cast<SearchFunction>(reinterpret_cast<void*>(
              GetProcAddress(library.get(), "search_quelp"))),
          &options, 0};
  if (job.search == nullptr) {
    err(L"quelp-search: " + dll + L" has no search_quelp\n");
    return kExitFailed;
  }

  const std::wstring results = results_file(options.csv);
  SetConsoleCtrlHandler(on_console_event, TRUE);
  const Stopwatch clock;
  const Handle worker(CreateThread(nullptr, 0, run_job, &job, 0, nullptr));
  if (!worker.valid()) {
    err(L"quelp-search: cannot start a thread (" +
        system_message(GetLastError()) + L")\n");
    return kExitFailed;
  }
  wait_for(worker.get(),
           !options.quiet && is_console(GetStdHandle(STD_ERROR_HANDLE)),
           results, clock);
  const double seconds = clock.seconds();

  const bool cancelled = g_cancel != 0 && job.status >= 0;
  out(L"status:  " + std::to_wstring(job.status) + L" (" +
      status_words(job.status, cancelled) + L")\n");
  if (job.status >= 0) out(L"hits:    " + std::to_wstring(job.status) + L"\n");
  out(L"time:    " + seconds_text(seconds, 3) + L" s\n");
  if (reached_results_file(job.status)) {
    out(L"results: " +
        (results.empty() ? std::wstring(L"(the Desktop folder is unknown)")
                         : results) +
        L"\n");
  }
  if (job.status < 0) return kExitFailed;
  return cancelled ? kExitCancelled : kExitDone;
}
