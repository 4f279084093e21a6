// quelp-search: searches a folder tree with quelp.dll and reports where the
// results went.
//
//   quelp-search [options] ROOT
//
// The DLL is loaded at run time, the way most hosts load it, and the search
// runs on a worker thread so that Ctrl+C can set the cancel word.
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "quelp.h"

namespace {

using SearchFunction = decltype(&search_quelp);

struct Options {
  const wchar_t* root = nullptr;
  const wchar_t* ext = nullptr;
  const wchar_t* keyword = nullptr;
  std::int32_t min_mib = -1;
  std::int32_t csv = 0;
  std::int32_t sjis = 0;
  std::uint8_t dirs = 0;
  const wchar_t* dll = L"quelp.dll";
};

volatile LONG g_cancel = 0;

BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    InterlockedExchange(&g_cancel, 1);
    return TRUE;
  }
  return FALSE;
}

void print_usage(std::FILE* out) {
  std::fputs(
      "usage: quelp-search [options] ROOT\n"
      "Searches the tree below ROOT and appends one line per hit to\n"
      "results_search.txt (or .csv) on your Desktop.\n"
      "  --ext EXT        only files with this extension (lower case, no dot)\n"
      "  --keyword TEXT   only names that contain TEXT (case-sensitive)\n"
      "  --min-mib N      only files of at least N MiB\n"
      "  --csv            comma-separated results_search.csv\n"
      "  --sjis           Shift_JIS lines instead of UTF-8\n"
      "  --dirs           folders can be hits too\n"
      "  --dll PATH       the quelp.dll to load (default: beside this tool)\n"
      "  --help           this text\n"
      "Ctrl+C stops the search; the hits found so far stay in the file.\n",
      out);
}

// 0 on success, 2 on bad usage (after printing why), 1 for --help.
int parse(int argc, wchar_t** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == L"--help" || arg == L"-h") return 1;
    if (arg == L"--csv") {
      options.csv = 1;
    } else if (arg == L"--sjis") {
      options.sjis = 1;
    } else if (arg == L"--dirs") {
      options.dirs = 1;
    } else if (arg == L"--ext" && has_value) {
      options.ext = argv[++i];
    } else if (arg == L"--keyword" && has_value) {
      options.keyword = argv[++i];
    } else if (arg == L"--dll" && has_value) {
      options.dll = argv[++i];
    } else if (arg == L"--min-mib" && has_value) {
      wchar_t* end = nullptr;
      const long value = std::wcstol(argv[++i], &end, 10);
      if (*end != 0 || value < -1 || value > INT32_MAX) {
        std::fprintf(stderr, "quelp-search: --min-mib needs a number\n");
        return 2;
      }
      options.min_mib = static_cast<std::int32_t>(value);
    } else if (arg.rfind(L"--", 0) == 0) {
      std::fprintf(stderr, "quelp-search: unknown or incomplete option %ls\n",
                   arg.c_str());
      return 2;
    } else if (options.root == nullptr) {
      options.root = argv[i];
    } else {
      std::fprintf(stderr, "quelp-search: only one ROOT, please\n");
      return 2;
    }
  }
  if (options.root == nullptr) {
    std::fprintf(stderr, "quelp-search: ROOT is missing (try --help)\n");
    return 2;
  }
  return 0;
}

const char* status_words(std::int32_t status) {
  switch (status) {
    case QUELP_STATUS_BAD_METHOD: return "refused: wrong method name";
    case QUELP_STATUS_BAD_ROOT: return "the root is not an existing folder";
    case QUELP_STATUS_NO_PROFILE: return "the user profile folder is unavailable";
    case QUELP_STATUS_NO_DESKTOP: return "the Desktop folder is unavailable";
    case QUELP_STATUS_OPEN_FAILED: return "the results file cannot be opened";
    case QUELP_STATUS_WRITE_FAILED: return "writing the results file failed";
    case QUELP_STATUS_FINISH_FAILED: return "the final write of the results failed";
    case QUELP_STATUS_OUT_OF_MEMORY: return "out of memory";
    default: return status >= 0 ? "done" : "unknown status";
  }
}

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

struct Job {
  SearchFunction search;
  const Options* options;
  std::int32_t status;
};

DWORD WINAPI run_job(void* parameter) {
  Job& job = *static_cast<Job*>(parameter);
  const Options& o = *job.options;
  job.status = job.search(QUELP_METHOD_NAME, o.root, o.ext, o.keyword,
                          o.min_mib, o.csv, o.sjis, o.dirs,
                          reinterpret_cast<const volatile int32_t*>(&g_cancel));
  return 0;
}

// A module handle that frees itself.
struct Library {
  HMODULE module;
  ~Library() {
    if (module != nullptr) FreeLibrary(module);
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  switch (parse(argc, argv, options)) {
    case 1: print_usage(stdout); return 0;
    case 2: return 2;
    default: break;
  }
  const Library library{LoadLibraryW(options.dll)};
  if (library.module == nullptr) {
    std::fprintf(stderr, "quelp-search: cannot load %ls (error %lu)\n",
                 options.dll, GetLastError());
    return 1;
  }
  Job job{reinterpret_cast<SearchFunction>(
              reinterpret_cast<void*>(GetProcAddress(library.module, "search_quelp"))),
          &options, 0};
  if (job.search == nullptr) {
    std::fprintf(stderr, "quelp-search: %ls has no search_quelp\n", options.dll);
    return 1;
  }
  SetConsoleCtrlHandler(on_console_event, TRUE);
  LARGE_INTEGER frequency, started, ended;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  HANDLE worker = CreateThread(nullptr, 0, run_job, &job, 0, nullptr);
  if (worker == nullptr) {
    std::fprintf(stderr, "quelp-search: cannot start a thread\n");
    return 1;
  }
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  QueryPerformanceCounter(&ended);
  const double seconds = static_cast<double>(ended.QuadPart - started.QuadPart) /
                         static_cast<double>(frequency.QuadPart);

  const bool cancelled = g_cancel == 1 && job.status >= 0;
  std::printf("status:  %d (%s%s)\n", job.status, status_words(job.status),
              cancelled ? ", cancelled" : "");
  if (job.status >= 0) std::printf("hits:    %d\n", job.status);
  std::printf("time:    %.3f s\n", seconds);
  std::printf("results: %ls\n", results_file(options.csv).c_str());
  return job.status >= 0 ? 0 : 1;
}
