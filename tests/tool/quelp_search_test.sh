#!/usr/bin/env bash
# quelp-search.exe under Wine as a person uses it: options and exit codes,
# the report on stderr and nothing but hits on stdout, what lands in the
# results file, hits printed while the search runs, paths for xargs -0,
# more than one extension, the lines --sjis drops, and on a console the
# progress line, decoded hits and Ctrl+C.
#
#   quelp_search_test.sh WINE_SCRIPT PREFIX QUELP_SEARCH_EXE VERSION
#                        STDIN_CLOSER_EXE
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../sdk/fixtures.sh"

wine_script=$1 prefix=$2 exe=$3 version=$4 closer=$5

desktop=$(desktop_of "$prefix")
txt=$desktop/results_search.txt
csv=$desktop/results_search.csv
remove_on_exit "$txt" "$csv"
scoped_c_folder tree "$prefix" cli-tree
make_tree "$tree"
# Names that a path printed alone must keep whole: a comma (the .csv
# separator) in a file's and in a folder's name, a space, a name Shift_JIS
# can hold and one it cannot.
scoped_c_folder names "$prefix" cli-names
# shellcheck disable=SC2154 # scoped_c_folder sets names (printf -v)
mkdir -p "$names/x,sub"
for name in 'a, b.txt' 'x,sub/y.txt' 'あ.txt' 'é.txt'; do
  echo x >"$names/$name"
done
# The slow tree with 15 more hits in each first-level folder, lines long
# enough that the library writes some 20 blocks of 8 KiB on its way.
scoped_c_folder slow "$prefix" cli-slow
make_slow_tree "$slow"
for folder in "$slow"/*/; do
  for i in {1..15}; do
    : >"$folder/a-name-long-enough-to-fill-the-buffer-of-the-results-file-$i.txt"
  done
done
slow_hits=1600
scoped_folder scratch "$(dirname "$prefix")" cli
rm -f "$txt" "$csv"
root=$(windows_path "$tree")
names_root=$(windows_path "$names")
slow_root=$(windows_path "$slow")

# Runs the tool with a pipe for output; sets status, stdout and stderr.
run() {
  status=0
  # shellcheck disable=SC2154 # scoped_folder sets scratch (printf -v)
  "$wine_script" run "$prefix" "$exe" "$@" >"$scratch/out" 2>"$scratch/err" \
    </dev/null || status=$?
  stdout=$(tr -d '\r\0' <"$scratch/out")
  stderr=$(tr -d '\r' <"$scratch/err")
}

# --- Usage, version and failures: exit code, stream, extended regex, args ---
# A run that searches nothing or fails leaves stdout empty.
dotted=${version//./\\.}
cases=(
  "0|stdout|^usage: quelp-search \\[options\\] ROOT$|--help"
  "0|stdout|^usage: quelp-search|-h"
  # --help says what each exit code means, and that no hits is no failure.
  "0|stdout|^  0    the search ran to its end, with or without hits|--help"
  "0|stdout|^  1    a search failed|--help"
  "0|stdout|^  2    bad usage|--help"
  "0|stdout|^  130  cancelled with Ctrl\\+C|--help"
  "0|stdout|^  -p, --paths |--help"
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
  "2|stderr|--paths takes no value|--paths=yes|C:\\"
  "2|stderr|only one ROOT|C:\\|D:\\"
  # More than one -e runs each; what cannot be meant is refused.
  "2|stderr|an empty extension between the commas of -e|-e|txt,,log|C:\\"
  "2|stderr|an empty extension between the commas of -e|-e|txt,|C:\\"
  "2|stderr|-e \\* means any extension: give it alone|-e|txt|-e|*|C:\\"
  "2|stderr|-e \\*\\.\\* means any extension: give it alone|-e|*.*,txt|C:\\"
  # The status in words, not the C name of its code.
  "1|stderr|^status:  -1 \\(ROOT is not an existing folder\\)$|C:\\no such folder"
  # "C:\x\" in cmd reaches the tool as C:\x": the error says how to quote.
  "1|stderr|^quelp-search: C:\\\\x\" .*\\(a quoted ROOT that ends in \\\\ needs it doubled|C:\\x\""
  # The help names the pruned folders, and the Excel advice of the READMEs.
  "0|stdout|^begin with a dot and the folders \\\$RECYCLE\\.BIN, System Volume$|--help"
  "0|stdout|^  text qualifier|--help"
  "0|stdout|^      --cancel-on-eof$|--help"
  # After a -1 the tool looks at ROOT itself and names it on stderr.
  "1|stderr|^quelp-search: C:\\\\no such folder does not exist$|C:\\no such folder"
  "1|stderr|^quelp-search: C:\\\\[^\\]+\\\\a\\.txt is a file, not a folder$|$root\\a.txt"
  "1|stderr|^status:  -1 |--print|C:\\no such folder"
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
  if [[ $stream == stderr ]]; then
    text=$stderr
    [[ ! -s $scratch/out || " ${fields[*]:3} " == *' --version '* ]] ||
      fail "$label: wrote to stdout: $stdout"
  fi
  grep -Eq -- "$pattern" <<<"$text" ||
    fail "$label: $stream does not match '$pattern':"$'\n'"$text"
done
# Nothing of that may reach a results file.
[[ ! -e $txt && ! -e $csv ]] || fail "a failed or refused run made a results file"

# --- Real searches: hit count, report, the lines that were appended ---------
# search HITS FILE EXPECTED_LINES ARGS...: EXPECTED_LINES in any order, with
# {root} for the tree's Windows path. Without --print stdout stays empty
# and the report is on stderr; a pipe gets no progress line.
search() {
  local hits=$1 file=$2 want=${3//\{root\}/"$root"}
  shift 3
  rm -f "$txt" "$csv"
  run "$@" "$root"
  local label="quelp-search $*"
  [[ $status == 0 ]] || fail "$label: exit code $status, want 0"
  local pattern
  for pattern in "^status:  [0-9]+ \\(done\\)$" "^hits:    $hits$" \
    '^time:    [0-9]+\.[0-9]{3} s$' \
    "^results: C:\\\\users\\\\[^\\\\]+\\\\Desktop\\\\$file$"; do
    grep -Eq -- "$pattern" <<<"$stderr" ||
      fail "$label: stderr does not match '$pattern':"$'\n'"$stderr"
  done
  [[ ! -s $scratch/out ]] || fail "$label: wrote to stdout: $stdout"
  if grep -q $'\r\\|so far' "$scratch/err"; then
    fail "$label: a progress line on a pipe: $(cat -v "$scratch/err")"
  fi
  local got
  got=$(sort "$desktop/$file" 2>/dev/null || true)
  [[ $got == "$(sort <<<"$want")" ]] ||
    fail "$label: $file holds"$'\n'"$got"$'\n'"want"$'\n'"$want"
}
three=$'a.txt\t{root}\\a.txt\nb.TXT\t{root}\\b.TXT\nd.txt\t{root}\\sub\\d.txt'
log=$'c.log\t{root}\\c.log'
search 3 results_search.txt "$three" --ext txt
search 1 results_search.csv 'sub,{root}\sub' --csv --dirs --keyword sub
search 1 results_search.csv 'sub,{root}\sub' --csv -d -k sub
search 1 results_search.csv 'sub,{root}\sub' --csv -dksub
# No hits is no failure (exit code 0, as fd's).
search 0 results_search.txt '' --min-mib 1
# The extension as users write it; the tool says what it passed on.
for ext in TXT .txt '*.txt' '*.TXT'; do
  search 3 results_search.txt "$three" -e "$ext"
  grep -Fxq "ext:     \"txt\"$([[ $ext != txt ]] && echo " (given as \"$ext\")")" <<<"$stderr" ||
    fail "-e $ext: no line that says txt was passed on:"$'\n'"$stderr"
done
# * means every extension: no filter at all, so folders count too.
search 6 results_search.txt "$(basename "$tree")"$'\t{root}\n'"$three"$'\n'"$log"$'\nsub\t{root}\\sub' \
  -d -e '*'

# A root named in Japanese reaches quelp.dll whole, and its lines name it.
scoped_c_folder japanese "$prefix" 写真
# shellcheck disable=SC2154 # scoped_c_folder sets japanese (printf -v)
make_tree "$japanese"
ascii_root=$root
root=$(windows_path "$japanese")
search 3 results_search.txt "$three" -e txt
root=$ascii_root

# More than one extension: a search for each in the order given, each with
# its ext and status lines, the hits added up; one that means the same as
# an earlier one adds no search. ARGS|EXT LINES|STATUSES.
extension_cases=(
  '-e txt -e log|"txt";"log"|3;1'
  '-e txt,log|"txt";"log"|3;1'
  '--ext=.TXT,*.log|"txt" (given as ".TXT");"log" (given as "*.log")|3;1'
  '-e txt -e TXT -e .txt|"txt"|3'
)
for case in "${extension_cases[@]}"; do
  IFS='|' read -r args exts statuses <<<"$case"
  read -r -a words <<<"$args"
  expected=$three
  [[ $statuses == *\;* ]] && expected+=$'\n'$log
  total=0
  for hits in ${statuses//;/ }; do total=$((total + hits)); done
  search "$total" results_search.txt "$expected" "${words[@]}"
  report=$(grep -E '^(ext|status):' <<<"$stderr" | tr -s ' ' | tr '\n' ';')
  want=
  IFS=';' read -r -a ext_list <<<"$exts"
  IFS=';' read -r -a status_list <<<"$statuses"
  for i in "${!ext_list[@]}"; do
    want+="ext: ${ext_list[i]};status: ${status_list[i]} (done);"
  done
  [[ $report == "$want" ]] ||
    fail "quelp-search $args: the report says"$'\n'"$report"$'\n'"want"$'\n'"$want"
done

# --- --print, -0, -p, -p0: this search's own lines, not the file's earlier
# ones. The file ends inside an earlier line: the LF that the library puts
# after it is no hit of its own. MODE|END|WHAT (lines or paths).
print_cases=(
  '--print|\n|lines'
  '-0|\0|lines'
  '--print0|\0|lines'
  '-p|\n|paths'
  '--paths|\n|paths'
  '-p0|\0|paths'
  '--paths --print0|\0|paths'
)
want_lines=$(sort <<<"${three//\{root\}/"$root"}")
want_paths=$(printf '%s\\a.txt\n%s\\b.TXT\n%s\\sub\\d.txt\n' "$root" "$root" "$root" | sort)
for case in "${print_cases[@]}"; do
  IFS='|' read -r mode end what <<<"$case"
  read -r -a words <<<"$mode"
  printf 'old\tC:\\old\npart' >"$txt"
  run "${words[@]}" -e txt "$root"
  label="quelp-search $mode"
  [[ $status == 0 ]] || fail "$label: exit code $status, want 0"
  nuls=$(tr -cd '\0' <"$scratch/out" | wc -c)
  lfs=$(tr -cd '\n' <"$scratch/out" | wc -c)
  want_counts='0 3'
  [[ $end == '\0' ]] && want_counts='3 0'
  [[ "$nuls $lfs" == "$want_counts" ]] ||
    fail "$label: not three records ending in $end:"$'\n'"$(od -c "$scratch/out" | head)"
  [[ $(tail -c 1 "$scratch/out" | od -An -c | tr -d ' ') == "$end" ]] ||
    fail "$label: the last record does not end in $end"
  printed=$(tr '\0' '\n' <"$scratch/out" | sort)
  want=$want_lines
  [[ $what == paths ]] && want=$want_paths
  [[ $printed == "$want" ]] ||
    fail "$label printed"$'\n'"$printed"$'\n'"want"$'\n'"$want"
  grep -q '^status:  3 (done)$' <<<"$stderr" || fail "$label: no report on stderr: $stderr"
  [[ $(line_count "$txt") == 5 ]] || fail "$label: $(line_count "$txt") lines in the file, want 5"
done

# -p0 feeds xargs -0: each path arrives whole, commas and spaces in names
# and folder names included, from the .csv file too.
want=$(printf '%s\n' "$names_root\\a, b.txt" "$names_root\\x,sub\\y.txt" \
  "$names_root\\あ.txt" "$names_root\\é.txt" | sort)
for format in '' --csv; do
  rm -f "$txt" "$csv"
  got=$("$wine_script" run "$prefix" "$exe" -p0 $format -e txt "$names_root" \
    2>/dev/null </dev/null | xargs -0 -n 1 printf '%s\n' | sort)
  [[ $got == "$want" ]] ||
    fail "-p0 $format | xargs -0 gave"$'\n'"$got"$'\n'"want"$'\n'"$want"
done

# --sjis: a hit whose line Shift_JIS cannot hold (é) counts but is not
# written; the report says how many were dropped, and stdout gets what the
# file got, in Shift_JIS. Without --sjis there is no such line.
rm -f "$txt"
run --sjis --print -e txt "$names_root"
[[ $status == 0 ]] || fail "--sjis: exit code $status"
{ grep -q '^hits:    4$' <<<"$stderr" && grep -q '^dropped: 1 ' <<<"$stderr"; } ||
  fail "--sjis: want 4 hits, 1 dropped:"$'\n'"$stderr"
{ cmp -s "$scratch/out" "$txt" && [[ $(line_count "$txt") == 3 ]]; } ||
  fail "--sjis: stdout is not the file's three lines:"$'\n'"$(od -c "$scratch/out" | head)"
grep -q $'^\x82\xa0\\.txt\t' "$scratch/out" || fail "--sjis: no Shift_JIS line for あ.txt"
run -e txt "$names_root"
grep -q '^dropped:' <<<"$stderr" && fail "UTF-8: a dropped line:"$'\n'"$stderr"

# --- Streaming: hits reach stdout while the search still appends ----------
# The slow tree takes seconds under Wine. The first printed line must come
# while the results file has fewer lines than it ends with: then it was
# printed before the call returned.
rm -f "$txt"
"$wine_script" run "$prefix" "$exe" -p -e txt "$slow_root" >"$scratch/stream" \
  2>"$scratch/stream.err" </dev/null &
stream_pid=$!
file_lines_then=
for ((i = 0; i < 600; i++)); do
  if [[ -s $scratch/stream ]]; then
    file_lines_then=$(line_count "$txt")
    break
  fi
  sleep 0.05
done
status=0
wait "$stream_pid" || status=$?
[[ $status == 0 ]] || fail "streaming: exit code $status"
if [[ -z $file_lines_then ]]; then
  fail "streaming: nothing printed within 30 s"
elif ((file_lines_then >= slow_hits)); then
  fail "streaming: the first hit was printed only once the file held all" \
    "$file_lines_then lines"
fi
[[ $(wc -l <"$scratch/stream") == "$slow_hits" && $(line_count "$txt") == "$slow_hits" ]] ||
  fail "streaming: $(wc -l <"$scratch/stream") printed, $(line_count "$txt") in the file, want $slow_hits"
cmp -s <(sort "$scratch/stream") <(cut -f 2 "$txt" | sort) ||
  fail "streaming: the printed paths are not the file's"

# A reader that leaves (| head) stops the search: exit code 0 as fd's and
# rg's, the report says why, and the file holds the hits that were found.
rm -f "$txt"
status=0
"$wine_script" run "$prefix" "$exe" -p -e txt "$slow_root" 2>"$scratch/err" \
  </dev/null | head -n 2 >"$scratch/out" || true
status=${PIPESTATUS[0]}
stderr=$(tr -d '\r' <"$scratch/err")
[[ $status == 0 ]] || fail "| head: exit code $status, want 0:"$'\n'"$stderr"
[[ $(wc -l <"$scratch/out") == 2 ]] || fail "| head: $(wc -l <"$scratch/out") lines"
if [[ $stderr =~ status:\ \ ([0-9]+)\ \(stopped:\ stdout\ was\ closed\) ]]; then
  hits=${BASH_REMATCH[1]}
  ((hits < slow_hits)) || fail "| head: the search was not stopped ($hits hits)"
  [[ $(line_count "$txt") == "$hits" ]] ||
    fail "| head: $hits hits but $(line_count "$txt") lines in the file"
else
  fail "| head: no stopped status:"$'\n'"$stderr"
fi

# --cancel-on-eof: a host that cannot signal the tool (VBA's Exec) closes
# its stdin pipe mid-search. The search stops early, the report says why
# (exit code 130, as for Ctrl+C), and the file holds exactly the lines the
# status counts, each whole. Without the option the closed pipe is ignored.
# The root is quoted as the VBA example quotes one that ends in \: "C:\x\\".
# ARGS|WANT_EXIT|WANT_STATUS_WORDS
eof_cases=(
  '--cancel-on-eof|130|cancelled: stdin reached its end'
  '--cancel-on-eof --sjis|130|cancelled: stdin reached its end'
  '|0|done'
)
exe_windows="Z:${exe//\//\\}"
for case in "${eof_cases[@]}"; do
  IFS='|' read -r args want_exit words <<<"$case"
  rm -f "$txt"
  status=0
  # Closed once the first block of lines has reached the file.
  "$wine_script" run "$prefix" "$closer" "C:\\users\\$(basename "$(dirname "$desktop")")\\Desktop\\results_search.txt" 1 \
    "\"$exe_windows\" $args -e txt \"$slow_root\\\\\"" >"$scratch/out" 2>"$scratch/err" \
    </dev/null || status=$?
  stderr=$(tr -d '\r' <"$scratch/err")
  label="stdin closed mid-search, ${args:-no option}"
  [[ $status == "$want_exit" ]] ||
    fail "$label: exit code $status, want $want_exit:"$'\n'"$stderr"
  if [[ $stderr =~ status:\ \ ([0-9]+)\ \(([^\)]*)\) ]]; then
    hits=${BASH_REMATCH[1]}
    [[ ${BASH_REMATCH[2]} == "$words" ]] ||
      fail "$label: status words '${BASH_REMATCH[2]}', want '$words'"
    if [[ $want_exit == 130 ]]; then
      ((hits < slow_hits)) || fail "$label: not cancelled ($hits hits)"
    else
      ((hits == slow_hits)) || fail "$label: $hits hits, want $slow_hits"
    fi
    [[ $(line_count "$txt") == "$hits" ]] ||
      fail "$label: $hits hits but $(line_count "$txt") lines in the file"
    # Whole: name TAB path, the path ending in \name.
    bad=$(awk -F '\t' 'NF != 2 || substr($2, length($2) - length($1)) != "\\" $1' "$txt" | wc -l)
    [[ $bad == 0 && $(tail -c 1 "$txt" | od -An -c | tr -d ' ') == '\n' ]] ||
      fail "$label: $bad cut or fused lines in the file"
  else
    fail "$label: no status line:"$'\n'"$stderr"
  fi
done

# --- On a console ----------------------------------------------------------
# script(1) gives the tool a terminal, which Wine makes its console; Wine
# turns SIGINT into CTRL_C_EVENT.
# on_console LOG ARGS...: runs the tool on a terminal, its typescript in LOG.
on_console() {
  local log=$1
  shift
  local command
  command=$(printf '%q ' "$wine_script" run "$prefix" "$exe" "$@")
  script -qefc "$command" "$log" </dev/null >/dev/null 2>&1
}

# Hits on a console show as text, decoded from Shift_JIS too.
for encoding in '' --sjis; do
  rm -f "$txt"
  status=0
  on_console "$scratch/console" -p $encoding -e txt "$names_root" || status=$?
  console=$(tr -d '\r' <"$scratch/console")
  [[ $status == 0 ]] || fail "console -p $encoding: exit code $status"
  grep -Fxq "$names_root\\あ.txt" <<<"$console" ||
    fail "console -p $encoding: no decoded path of あ.txt:"$'\n'"$console"
done

# The progress line (hits so far, elapsed time, with --sjis a word on the
# drops), then Ctrl+C: 130, and every line of the hits stays in the file.
rm -f "$txt"
command=$(printf '%q ' "$wine_script" run "$prefix" "$exe" --sjis --ext txt \
  "$slow_root")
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
  grep -Eq '[0-9]+\.[0-9] s, [0-9]+ hits so far, Shift_JIS drops counted at the end' \
    "$scratch/console" ||
    fail "Ctrl+C: no progress line with the time and the hits:"$'\n'"$(cat -v "$scratch/console")"
  if [[ $console =~ status:\ \ ([0-9]+)\ \(cancelled\) ]]; then
    hits=${BASH_REMATCH[1]}
    grep -Eq "hits:    $hits\$" <<<"$console" || fail "Ctrl+C: no 'hits:    $hits'"
    grep -Eq 'dropped: 0 \(' <<<"$console" || fail "Ctrl+C: no 'dropped: 0':"$'\n'"$(cat -A "$scratch/console" | tail)"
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
echo "quelp-search: ${#cases[@]} usage cases, the searches, ${#extension_cases[@]}" \
  "with more than one extension, ${#print_cases[@]} print modes, xargs -0," \
  "--sjis drops, streaming, | head, ${#eof_cases[@]} closed stdins, and on a console decoded hits, the" \
  "progress line and Ctrl+C behave"
