#include "tool/options.h"

#include <cerrno>
#include <cwchar>
#include <utility>

#include "tool/console.h"
#include "walk/walk_policy.h"

namespace quelp_search {

namespace {

constexpr std::size_t kHelpWidth = 72;

// Words joined with spaces, broken into lines of at most kHelpWidth.
std::wstring wrapped(std::wstring_view text) {
  std::wstring lines;
  std::size_t column = 0;
  while (!text.empty()) {
    const std::size_t space = text.find(L' ');
    const std::wstring_view word = text.substr(0, space);
    text.remove_prefix(space == text.npos ? text.size() : space + 1);
    if (column > 0 && column + 1 + word.size() > kHelpWidth) {
      lines += L'\n';
      column = 0;
    } else if (column > 0) {
      lines += L' ';
      ++column;
    }
    lines += word;
    column += word.size();
  }
  return lines + L'\n';
}

// What the walk leaves out, named from the library's own list.
std::wstring passed_over() {
  std::wstring text =
      L"Searches the folder tree below ROOT with quelp.dll and appends one "
      L"line per hit (name, tab or comma, full path) to results_search.txt "
      L"or results_search.csv on your Desktop. Links are not entered; names "
      L"that begin with a dot and the folders";
  const auto& names = quelp::ExcludedDirNames;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += i == 0 ? L" " : i + 1 == names.size() ? L" and " : L", ";
    // The names are ASCII.
    text.append(names[i].begin(), names[i].end());
  }
  return wrapped(text + L" are passed over.");
}

const std::wstring_view kOptionsHelp =
    L"\n"
    L"options:\n"
    L"  -e, --ext EXT      only files with this extension: jpg, JPG, .jpg and\n"
    L"                     *.jpg all mean jpg and match Photo.JPG too; *\n"
    L"                     means any. More than one: -e jpg -e png or\n"
    L"                     -e jpg,png, a search of the tree for each in turn\n"
    L"  -k, --keyword TEXT only names that contain TEXT (case-sensitive)\n"
    L"      --min-mib N    only files of at least N MiB (-1: no limit)\n"
    L"  -d, --dirs         folders can be hits too\n"
    L"      --csv          comma-separated results_search.csv instead of the\n"
    L"                     tab-separated results_search.txt\n"
    L"      --sjis         Shift_JIS lines instead of UTF-8\n"
    L"      --print        print each line this search appends, as it comes\n"
    L"  -p, --paths        print the path alone of each hit\n"
    L"  -0, --print0       print, each ending in NUL instead of LF; -p0 gives\n"
    L"                     the paths for xargs -0\n"
    L"      --quiet        no progress line on the console\n"
    L"      --cancel-on-eof\n"
    L"                     cancel the search, as Ctrl+C does, once stdin\n"
    L"                     reaches its end: a program that started this\n"
    L"                     tool with a pipe as its stdin closes that pipe\n"
    L"                     (VBA: job.StdIn.Close), and every line that the\n"
    L"                     report counts is in the results file, whole\n"
    L"      --dll PATH     the quelp.dll to use (default: beside this tool)\n"
    L"      --version      the versions of this tool and of the quelp.dll it\n"
    L"                     loads, with that DLL's path\n"
    L"  -h, --help         this text\n"
    L"Options also take the form --ext=EXT, -eEXT; short flags combine\n"
    L"(-dp0); -- ends the options.\n"
    L"\n"
    L"Output:\n"
    L"  stdout holds hits only, and only with --print, -p or -0: each line\n"
    L"  as soon as it reaches the results file, which the search writes in\n"
    L"  blocks of 8 KiB. On a console the lines show as text; a pipe or a\n"
    L"  file gets the bytes of the results file (Shift_JIS with --sjis).\n"
    L"  Everything else goes to stderr: the report (ext, status, hits, time,\n"
    L"  results), errors, and on a console the progress line with the time\n"
    L"  and the hits written so far. With --sjis the report's \"dropped\"\n"
    L"  line counts the hits whose line Shift_JIS cannot hold (an accented\n"
    L"  letter, an emoji): they count as hits but are not written. quelp.dll\n"
    L"  tells the count only when it returns, so the progress line cannot\n"
    L"  show them.\n"
    L"\n"
    L"The results file:\n"
    L"  It grows with every search; delete it to start afresh. --print shows\n"
    L"  what the file gains from the start of this search to its end:\n"
    L"  another program searching into the same file meanwhile adds its\n"
    L"  lines there too (and \"dropped\", worked out from the lines, is\n"
    L"  then too low).\n"
    L"  Nothing is quoted: a comma in a name or a folder name stays a comma,\n"
    L"  so Excel splits such a line of the .csv file into more columns; the\n"
    L"  tab-separated .txt file has no such lines (Windows names hold no\n"
    L"  tab). -e cannot name an extension that holds a comma.\n"
    L"  There is no byte-order mark: in Excel use Data > From Text/CSV with\n"
    L"  the file origin 65001 (UTF-8), or 932 (Shift_JIS) for --sjis, and no\n"
    L"  text qualifier (a name that begins with \" would swallow its tab\n"
    L"  otherwise).\n"
    L"  Searches with and without --sjis append to the same file, which then\n"
    L"  holds both encodings.\n"
    L"  The hit count stops at 2,147,483,647; the lines are still written.\n"
    L"ROOT: C: without a backslash is the current folder of drive C, as in\n"
    L"cmd; C:\\ is the drive's root. Windows reads \\\" as a quote: a quoted\n"
    L"ROOT that ends in \\ needs it doubled, \"C:\\My Files\\\\\" (or give it\n"
    L"without the last \\: \"C:\\My Files\"); \"C:\\\" reaches the tool as "
    L"C:\".\n"
    L"\n"
    L"Exit codes (as fd's: no hits is no failure; rg would say 1):\n"
    L"  0    the search ran to its end, with or without hits, or it stopped\n"
    L"       because the reader of stdout closed it (| head)\n"
    L"  1    a search failed, or quelp.dll could not be used\n"
    L"  2    bad usage: nothing was searched\n"
    L"  130  cancelled with Ctrl+C, or by --cancel-on-eof; the hits found so\n"
    L"       far stay in the file\n";

}  // namespace

std::wstring usage() {
  return L"usage: quelp-search [options] ROOT\n" + passed_over() +
         std::wstring(kOptionsHelp);
}

namespace {

enum class Key {
  kExt,
  kKeyword,
  kMinMib,
  kDirs,
  kCsv,
  kSjis,
  kPrint,
  kPrint0,
  kPaths,
  kQuiet,
  kCancelOnEof,
  kDll,
  kVersion,
  kHelp
};

struct OptionName {
  std::wstring_view long_name;
  wchar_t short_name;  // 0: none
  bool takes_value;
  Key key;
};

constexpr OptionName kOptionNames[] = {
    {L"--ext", L'e', true, Key::kExt},
    {L"--keyword", L'k', true, Key::kKeyword},
    {L"--min-mib", 0, true, Key::kMinMib},
    {L"--dirs", L'd', false, Key::kDirs},
    {L"--csv", 0, false, Key::kCsv},
    {L"--sjis", 0, false, Key::kSjis},
    {L"--print", 0, false, Key::kPrint},
    {L"--print0", L'0', false, Key::kPrint0},
    {L"--paths", L'p', false, Key::kPaths},
    {L"--quiet", 0, false, Key::kQuiet},
    {L"--cancel-on-eof", 0, false, Key::kCancelOnEof},
    {L"--dll", 0, true, Key::kDll},
    {L"--version", 0, false, Key::kVersion},
    {L"--help", L'h', false, Key::kHelp},
};

const OptionName* find_long(std::wstring_view name) {
  for (const OptionName& option : kOptionNames) {
    if (option.long_name == name) return &option;
  }
  return nullptr;
}

const OptionName* find_short(wchar_t name) {
  if (name == L'?') return find_long(L"--help");
  for (const OptionName& option : kOptionNames) {
    if (option.short_name == name) return &option;
  }
  return nullptr;
}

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

std::wstring_view trim_spaces(std::wstring_view text) {
  while (text.starts_with(L' ')) text.remove_prefix(1);
  while (text.ends_with(L' ')) text.remove_suffix(1);
  return text;
}

// -e jpg,png adds two (-e "jpg, png" too); an extension already asked for
// adds no search.
Parsed add_extensions(std::wstring_view value, std::vector<ExtFilter>& exts) {
  const bool list = value.find(L',') != value.npos;
  for (;;) {
    const std::size_t comma = value.find(L',');
    const std::wstring_view given =
        list ? trim_spaces(value.substr(0, comma)) : value;
    // A lone empty -e is the empty extension (names that end in a dot).
    if (list && given.empty()) {
      return bad_usage(L"an empty extension between the commas of -e");
    }
    ExtFilter filter{extension_meant(given), std::wstring(given)};
    bool known = false;
    for (const ExtFilter& other : exts)
      known = known || other.ext == filter.ext;
    if (!known) exts.push_back(std::move(filter));
    if (comma == value.npos) return Parsed::kRun;
    value.remove_prefix(comma + 1);
  }
}

// Applies one option; value is null for a flag. kRun: go on.
Parsed apply(const OptionName& option, const wchar_t* value, Options& options) {
  switch (option.key) {
    case Key::kExt:
      return add_extensions(value, options.exts);
    case Key::kKeyword:
      options.keyword = value;
      break;
    case Key::kMinMib:
      if (!parse_mib(value, options.min_mib)) {
        return bad_usage(
            L"--min-mib needs a whole number from -1 to 2147483647");
      }
      break;
    case Key::kDll:
      if (*value == L'\0') return bad_usage(L"--dll needs a path");
      options.dll = value;
      break;
    case Key::kDirs:
      options.dirs = 1;
      break;
    case Key::kCsv:
      options.csv = 1;
      break;
    case Key::kSjis:
      options.sjis = 1;
      break;
    case Key::kPrint:
      options.print = true;
      break;
    case Key::kPrint0:
      options.print = options.nul = true;
      break;
    case Key::kPaths:
      options.print = options.paths = true;
      break;
    case Key::kQuiet:
      options.quiet = true;
      break;
    case Key::kCancelOnEof:
      options.cancel_on_eof = true;
      break;
    case Key::kVersion:
      options.version = true;
      break;
    case Key::kHelp:
      return Parsed::kHelp;
  }
  return Parsed::kRun;
}

// --name=value or --name value.
Parsed parse_long(int argc, wchar_t** argv, int& i, Options& options) {
  const std::wstring_view arg = argv[i];
  std::wstring_view name = arg;
  const wchar_t* value = nullptr;
  if (const auto equals = arg.find(L'='); equals != arg.npos) {
    name = arg.substr(0, equals);
    value = argv[i] + equals + 1;
  }
  const OptionName* option = find_long(name);
  if (option == nullptr) {
    return bad_usage(L"unknown option " + std::wstring(arg));
  }
  if (!option->takes_value && value != nullptr) {
    return bad_usage(std::wstring(name) + L" takes no value");
  }
  if (option->takes_value && value == nullptr) {
    if (i + 1 >= argc)
      return bad_usage(L"incomplete option " + std::wstring(arg));
    value = argv[++i];
  }
  return apply(*option, value, options);
}

// -d0 is -d -0; -ejpg and -e jpg are --ext jpg.
Parsed parse_short(int argc, wchar_t** argv, int& i, Options& options) {
  const std::wstring_view arg = argv[i];
  for (std::size_t j = 1; j < arg.size(); ++j) {
    const OptionName* option = find_short(arg[j]);
    if (option == nullptr) {
      return bad_usage(L"unknown option -" + std::wstring(1, arg[j]));
    }
    const wchar_t* value = nullptr;
    if (option->takes_value) {
      if (j + 1 < arg.size()) {
        value = argv[i] + j + 1;
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return bad_usage(L"incomplete option " + std::wstring(arg));
      }
    }
    if (const Parsed parsed = apply(*option, value, options);
        parsed != Parsed::kRun) {
      return parsed;
    }
    if (option->takes_value) break;
  }
  return Parsed::kRun;
}

}  // namespace

std::optional<std::wstring> extension_meant(std::wstring_view given) {
  if (given == L"*" || given == L"*.*") return std::nullopt;
  if (given.starts_with(L'*')) given.remove_prefix(1);
  if (given.starts_with(L'.')) given.remove_prefix(1);
  std::wstring ext(given);
  // quelp.dll lower-cases the ASCII letters of each name's extension.
  for (wchar_t& c : ext) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return ext;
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
    const Parsed parsed = arg.starts_with(L"--")
                              ? parse_long(argc, argv, i, options)
                              : parse_short(argc, argv, i, options);
    if (parsed != Parsed::kRun) return parsed;
  }
  if (options.version) return Parsed::kVersion;
  if (options.root == nullptr) return bad_usage(L"ROOT is missing");
  if (options.exts.size() > 1) {
    for (const ExtFilter& filter : options.exts) {
      if (!filter.ext) {
        return bad_usage(L"-e " + filter.given +
                         L" means any extension: give it alone");
      }
    }
  }
  return Parsed::kRun;
}

}  // namespace quelp_search
