#!/usr/bin/env bash
# quelp-search.exe under Wine as a person uses it: options and exit codes,
# the report lines, what lands in the results file, progress on a console
# only, and Ctrl+C.
#
#   quelp_search_test.sh WINE_SCRIPT PREFIX QUELP_SEARCH_EXE VERSION
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/fixtures.sh"

wine_script=$1 prefix=$2 exe=$3 version=$4

desktop=$(desktop_of "$prefix")
txt=$desktop/results_search.txt
csv=$desktop/results_search.csv
tree=$(make_drive_c_folder "$prefix" cli-tree)
make_tree "$tree"
slow=$(make_drive_c_folder "$prefix" cli-slow)
make_slow_tree "$slow"
scratch=$(mktemp -d)
cleanup() { rm -rf "$tree" "$slow" "$scratch" "$txt" "$csv"; }
trap cleanup EXIT
rm -f "$txt" "$csv"
root=$(windows_path "$tree")

# Runs the tool with a pipe for output; sets status, stdout and stderr.
run() {
  status=0
  "$wine_script" run "$prefix" "$exe" "$@" >"$scratch/out" 2>"$scratch/err" \
    </dev/null || status=$?
  stdout=$(tr -d '\r\0' <"$scratch/out")
  stderr=$(tr -d '\r' <"$scratch/err")
}

# --- Usage, version and failures: exit code, stream, extended regex, args ---
dotted=${version//./\\.}
cases=(
  "0|stdout|^usage: quelp-search \\[options\\] ROOT$|--help"
  "0|stdout|^usage: quelp-search|-h"
  "0|stdout|^quelp-search $dotted$|--version"
  # The loaded DLL's own version resource, and where it was loaded from.
  "0|stdout|^quelp\\.dll $dotted \\([A-Z]:\\\\.*\\\\quelp\\.dll\\)$|--version"
  "1|stderr|cannot load C:\\\\no-such\\.dll|--dll|C:\\no-such.dll|--version"
  "0|stdout|^usage: quelp-search|/?"
  "2|stderr|ROOT is missing|"
  "2|stderr|unknown option --bogus|--bogus|C:\\"
  "2|stderr|unknown option -x|-dx|C:\\"
  "2|stderr|incomplete option -e|C:\\|-e"
  "2|stderr|--min-mib needs a whole number|--min-mib|1.5|C:\\"
  "2|stderr|--csv takes no value|--csv=yes|C:\\"
  "2|stderr|only one ROOT|C:\\|D:\\"
  "1|stdout|^status:  -1 \\(QUELP_STATUS_BAD_ROOT: ROOT is not an existing folder\\)$|C:\\no such folder"
  # After a -1 the tool looks at ROOT itself and names it on stderr.
  "1|stderr|^quelp-search: C:\\\\no such folder does not exist$|C:\\no such folder"
  "1|stderr|^quelp-search: C:\\\\[^\\]+\\\\a\\.txt is a file, not a folder$|$root\\a.txt"
  "1|stderr|cannot load C:\\\\no-such\\.dll|--dll|C:\\no-such.dll|C:\\"
)
for case in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$case"
  want_status=${fields[0]} stream=${fields[1]} pattern=${fields[2]}
  run "${fields[@]:3}"
  label="quelp-search ${fields[*]:3}"
  [[ $status == "$want_status" ]] ||
    fail "$label: exit code $status, want $want_status"
  text=$stdout
  [[ $stream == stderr ]] && text=$stderr
  grep -Eq -- "$pattern" <<<"$text" ||
    fail "$label: $stream does not match '$pattern':"$'\n'"$text"
done
# Nothing of that may reach a results file.
[[ ! -e $txt && ! -e $csv ]] || fail "a failed or refused run made a results file"

# --- Real searches: hit count, report, the lines that were appended ---------
# search HITS FILE EXPECTED_LINES ARGS...: EXPECTED_LINES in any order, with
# {root} for the tree's Windows path.
search() {
  local hits=$1 file=$2 want=${3//\{root\}/"$root"}
  shift 3
  rm -f "$txt" "$csv"
  run "$@" "$root"
  local label="quelp-search $*"
  [[ $status == 0 ]] || fail "$label: exit code $status, want 0"
  local pattern
  for pattern in "^status:  $hits \\(done\\)$" "^hits:    $hits$" \
    '^time:    [0-9]+\.[0-9]{3} s$' \
    "^results: C:\\\\users\\\\[^\\\\]+\\\\Desktop\\\\$file$"; do
    grep -Eq -- "$pattern" <<<"$stdout" ||
      fail "$label: stdout does not match '$pattern':"$'\n'"$stdout"
  done
  # Output is a pipe: no progress line.
  [[ -z $stderr ]] || fail "$label: wrote to a pipe's stderr: $stderr"
  local got
  got=$(sort "$desktop/$file" 2>/dev/null || true)
  [[ $got == "$(sort <<<"$want")" ]] ||
    fail "$label: $file holds"$'\n'"$got"$'\n'"want"$'\n'"$want"
}
three=$'a.txt\t{root}\\a.txt\nb.TXT\t{root}\\b.TXT\nd.txt\t{root}\\sub\\d.txt'
search 3 results_search.txt "$three" --ext txt
search 1 results_search.csv 'sub,{root}\sub' --csv --dirs --keyword sub
search 1 results_search.csv 'sub,{root}\sub' --csv -d -k sub
search 1 results_search.csv 'sub,{root}\sub' --csv -dksub
search 0 results_search.txt '' --min-mib 1
# The extension as users write it; the tool says what it passed on.
for ext in TXT .txt '*.txt' '*.TXT'; do
  search 3 results_search.txt "$three" -e "$ext"
  grep -Fxq "ext:     \"txt\"$([[ $ext != txt ]] && echo " (given as \"$ext\")")" <<<"$stdout" ||
    fail "-e $ext: no line that says txt was passed on:"$'\n'"$stdout"
done
# * means every extension: no filter at all, so folders count too.
search 6 results_search.txt "$(basename "$tree")"$'\t{root}\n'"$three"$'\nc.log\t{root}\\c.log\nsub\t{root}\\sub' \
  -d -e '*'

# --- --print and -0: this search's own lines, not the file's earlier ones ----
want_lines=$(sort <<<"${three//\{root\}/"$root"}")
for print in --print -0; do
  printf 'old\tC:\\old\n' >"$txt"
  run "$print" -e txt "$root"
  label="quelp-search $print"
  [[ $status == 0 ]] || fail "$label: exit code $status, want 0"
  if [[ $print == -0 ]]; then
    printed=$(tr '\0' '\n' <"$scratch/out" | sort)
    [[ $(tr -cd '\0' <"$scratch/out" | wc -c) == 3 && $(tr -cd '\n' <"$scratch/out" | wc -c) == 0 ]] ||
      fail "$label: not three NUL-ended lines:"$'\n'"$(od -c "$scratch/out" | head)"
  else
    printed=$(sort <<<"$stdout")
  fi
  [[ $printed == "$want_lines" ]] ||
    fail "$label printed"$'\n'"$printed"$'\n'"want"$'\n'"$want_lines"
  # The report moves to stderr, out of the way of the lines.
  grep -q '^status:  3 (done)$' <<<"$stderr" || fail "$label: no report on stderr: $stderr"
  [[ $(line_count "$txt") == 4 ]] || fail "$label: $(line_count "$txt") lines in the file, want 4"
done

# --- Ctrl+C on a console ------------------------------------------------------
# script(1) gives the tool a terminal, which Wine makes its console, so the
# progress line shows; Wine turns SIGINT into CTRL_C_EVENT.
rm -f "$txt"
command=$(printf '%q ' "$wine_script" run "$prefix" "$exe" --ext txt \
  "$(windows_path "$slow")")
script -qefc "$command" "$scratch/console" </dev/null >/dev/null 2>&1 &
script_pid=$!
# The tool itself: the process whose first argument is its path.
tool_pid=
for ((i = 0; i < 300; i++)); do
  if grep -q 'hits so far' "$scratch/console" 2>/dev/null; then
    for pid in $(pgrep -f -- "$(basename "$slow")" || true); do
      first=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | head -n 1) || continue
      [[ $first == "$exe" ]] && tool_pid=$pid
    done
    [[ -n $tool_pid ]] && break
  fi
  sleep 0.1
done
if [[ -z $tool_pid ]]; then
  fail "no progress line on the console within 30 s:"$'\n'"$(cat -v "$scratch/console")"
  kill "$script_pid" 2>/dev/null || true
  wait "$script_pid" 2>/dev/null || true
else
  kill -INT "$tool_pid"
  status=0
  wait "$script_pid" || status=$?
  console=$(tr -d '\r' <"$scratch/console")
  [[ $status == 130 ]] || fail "Ctrl+C: exit code $status, want 130"
  if [[ $console =~ status:\ \ ([0-9]+)\ \(cancelled\) ]]; then
    hits=${BASH_REMATCH[1]}
    grep -Eq "hits:    $hits\$" <<<"$console" || fail "Ctrl+C: no 'hits:    $hits'"
    # A cancelled search leaves every line of its hits in the file.
    [[ $(line_count "$txt") == "$hits" ]] ||
      fail "Ctrl+C: $hits hits but $(line_count "$txt") lines in the file"
  else
    fail "Ctrl+C: no cancelled status on the console:"$'\n'"$console"
  fi
fi

if ((failures > 0)); then
  echo "$failures failures" >&2
  exit 1
fi
echo "quelp-search: ${#cases[@]} usage cases, the searches, --print, -0 and Ctrl+C behave"
