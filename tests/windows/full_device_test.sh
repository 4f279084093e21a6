#!/usr/bin/env bash
# A results file on a full file system (a link to a file in a full tmpfs):
# every write fails (Wine gives 112), so the search must end with -21 or
# -22 and say so. A results file that is a link to a device or a pipe is
# refused before any line (-20), and what it names is left alone.
#   full_device_test.sh WINE_SCRIPT PREFIX QUELP_SEARCH_EXE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"
wine_script=$1 prefix=$2 host=$3

desktop=$(desktop_of "$prefix")
results=$desktop/results_search.txt
scoped_c_folder tree "$prefix" full-device-tree
scoped_folder scratch "$(dirname "$prefix")" full-device
remove_on_exit "$results"
for i in $(seq 1 50); do echo x >"$tree/file-$i.txt"; done

# search WANT_EXIT STATUS_PATTERN LABEL
search() {
  local status=0 output
  output=$("$wine_script" run "$prefix" "$host" "$(windows_path "$tree")" \
    2>&1 </dev/null | tr -d '\r') || status=$?
  echo "$3:"$'\n'"$output"
  [[ $status == "$1" ]] || fail "$3: exit code $status, want $1"
  grep -Eq "^status: +$2 " <<<"$output" || fail "$3: want status $2"
}

scoped_full_file full "$prefix" || { echo "cannot mount a tmpfs (not root?)" >&2; exit 1; }
rm -f "$results"
# shellcheck disable=SC2154 # scoped_full_file sets full (printf -v)
ln -s "$full" "$results"
search 1 '-2[12]' 'a full file system'
[[ ! -s $full ]] || fail "a full file system: $(wc -c <"$full") bytes reached it"

# What the lines would reach is no file: refused, and nothing written to it.
rm -f "$results"
ln -s /dev/null "$results"
search 1 -20 'a device'
# shellcheck disable=SC2154 # scoped_folder sets scratch (printf -v)
fifo=$scratch/results-fifo
mkfifo "$fifo"
cat "$fifo" >"$scratch/fifo-read" &
reader=$!
on_exit "kill $reader 2>/dev/null"
rm -f "$results"
ln -s "$fifo" "$results"
search 1 -20 'a pipe'
# A writer of our own that opens and closes at once ends the reader, had
# the search never opened the pipe (read-write opens of a FIFO never wait).
exec 3<>"$fifo"
exec 3>&-
wait "$reader" || true
[[ ! -s $scratch/fifo-read ]] || fail "a pipe: $(wc -c <"$scratch/fifo-read") bytes reached it"
exit $((failures > 0))
