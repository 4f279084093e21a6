#!/usr/bin/env bash
# The test harness survives its own faults: tools/trixie-root.sh run with a
# cache inside the clone (its root's /proc and /dev stay visible), a killed
# run whose processes are left in the root (the next remove ends them and
# is not blocked), a full tmpfs left mounted by a killed test (the next one
# in that place removes it), and a second tools/test.sh in one clone (it
# waits, and says so). Needs root for the mounts and chroot.
#   harness_test.sh BUILD_TREE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
clone=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../..")
if [[ $(id -u) -ne 0 ]]; then
  echo "harness_test.sh: needs root; skipped"
  exit 77
fi
scoped_folder work "$(realpath -- "$1")" harness-test

# --- Caches of the trixie root inside the clone and below /tmp, each
# holding a stand-in root: enough for the script to take it as made, and a
# program to chroot into.
sleep_program=$(command -v sleep)
# stand_in_root CACHE: makes it; prints the root's folder.
stand_in_root() {
  local root lib
  root=$(QUELP_CACHE_DIR=$1 "$clone/tools/trixie-root.sh" path)
  # Never the machine's cached root: everything below is made to be lost.
  [[ $root == "$1"/* ]] || {
    echo "harness_test.sh: the root $root is not below $1" >&2
    exit 1
  }
  mkdir -p "$root/usr/lib/wine" "$root/proc" "$root/dev"
  printf '#!/bin/sh\n' >"$root/usr/lib/wine/wine64"
  chmod +x "$root/usr/lib/wine/wine64"
  cp --parents "$sleep_program" "$root"
  for lib in $(ldd "$sleep_program" | grep -o '/[^ ]*'); do
    cp --parents "$lib" "$root"
  done
  touch "$root.ready"
  on_exit "QUELP_CACHE_DIR='$1' '$clone/tools/trixie-root.sh' remove >/dev/null 2>&1"
  printf '%s\n' "$root"
}
# shellcheck disable=SC2154 # scoped_folder sets work (printf -v)
cache=$work/cache
root=$(stand_in_root "$cache")
# Below /tmp, outside the build tree, where scoped folders may not go.
tmp_cache=$(mktemp -d /tmp/quelp-harness-cache.XXXXXX)
on_exit "rm -rf --one-file-system -- '$tmp_cache'"
stand_in_root "$tmp_cache" >/dev/null

for where in "$cache" "$tmp_cache"; do
  status=0
  # shellcheck disable=SC2016 # expanded by the shell inside the root
  QUELP_CACHE_DIR=$where "$clone/tools/trixie-root.sh" run bash -c \
    'test -e "$QUELP_WINE_ROOT/proc/self/status" &&
      test -e "$QUELP_WINE_ROOT/dev/null"' >"$work/out" 2>&1 || status=$?
  [[ $status == 0 ]] ||
    fail "a cache in $where: the root's /proc or /dev is hidden ($status):"$'\n'"$(cat "$work/out")"
done

# A run killed with -9 while a program it started in the root still runs.
# (The script itself, not the function: $! must be the run's own process.)
# shellcheck disable=SC2016 # expanded by the shell inside the root
QUELP_CACHE_DIR=$cache "$clone/tools/trixie-root.sh" run bash -c 'echo $$ >"$0"
  chroot "$QUELP_WINE_ROOT" "$1" 300 & exec sleep 300' "$work/inner" "$sleep_program" \
  >/dev/null 2>&1 &
run_pid=$!
in_root=
for ((i = 0; i < 100; i++)); do
  for pid in /proc/[0-9]*; do
    [[ $(readlink "$pid/root" 2>/dev/null) == "$root" ]] && in_root=${pid#/proc/}
  done
  [[ -n $in_root ]] && break
  sleep 0.1
done
[[ -n $in_root ]] || fail "a killed run: its program in the root never started"
kill -KILL "$run_pid"
wait "$run_pid" 2>/dev/null || true
[[ -s $work/inner ]] && on_exit "kill -KILL $(cat "$work/inner") 2>/dev/null"
status=0
timeout 30 bash -c "QUELP_CACHE_DIR='$cache' '$clone/tools/trixie-root.sh' remove" \
  >"$work/out" 2>&1 || status=$?
[[ $status == 0 ]] ||
  fail "after a killed run, remove: exit code $status (124: blocked):"$'\n'"$(cat "$work/out")"
# Ended: gone, or a zombie that its parent (the killed run's) never reaps.
if [[ -n $in_root && -e /proc/$in_root ]] &&
  [[ $(cut -d ' ' -f 3 "/proc/$in_root/stat" 2>/dev/null) != Z ]]; then
  fail "after a killed run, remove: the program left in the root still runs"
fi
[[ ! -e $root ]] || fail "after a killed run, remove: the root is still there"

# --- A full tmpfs that a killed test left mounted, beside one that a
# running test (this one) holds.
gone=$(bash -c 'echo $$')
stale=$(mktemp -d "$work/full-disk-$gone.XXXXXX")
mount -t tmpfs -o size=4k quelp-full "$stale"
on_exit "umount '$stale' 2>/dev/null"
live=$(mktemp -d "$work/full-disk-$$.XXXXXX")
mount -t tmpfs -o size=4k quelp-full "$live"
on_exit "umount '$live' 2>/dev/null"
scoped_full_file full "$work/prefix"
grep -q " $stale " /proc/mounts && fail "a stale full tmpfs is still mounted"
[[ ! -e $stale ]] || fail "a stale full tmpfs's folder is still there"
grep -q " $live " /proc/mounts || fail "a running test's full tmpfs was unmounted"
# shellcheck disable=SC2154 # scoped_full_file sets full (printf -v)
[[ -f $full ]] || fail "no full file after the stale one went"

# --- A second tools/test.sh in one clone waits for the first, and says so.
fake=$work/clone
mkdir -p "$fake/tools"
cp "$clone/tools/test.sh" "$fake/tools/test.sh"
printf '#!/bin/sh\n' >"$fake/tools/install-deps.sh"
chmod +x "$fake/tools/install-deps.sh"
status=0
env -u QUELP_TEST_LOCK_HELD timeout 20 "$fake/tools/test.sh" no-such-tier \
  >"$work/out" 2>&1 || status=$?
[[ $status == 64 ]] || fail "tools/test.sh alone: exit code $status, want 64:"$'\n'"$(cat "$work/out")"
flock "$fake/build/.test.lock" sleep 30 &
holder=$!
on_exit "kill $holder 2>/dev/null"
sleep 0.2
status=0
env -u QUELP_TEST_LOCK_HELD timeout 3 "$fake/tools/test.sh" no-such-tier \
  >"$work/out" 2>&1 || status=$?
[[ $status == 124 ]] || fail "a second tools/test.sh did not wait: exit code $status"
grep -q 'another tools/test.sh is running in this clone' "$work/out" ||
  fail "a second tools/test.sh did not say why it waits:"$'\n'"$(cat "$work/out")"
kill "$holder" 2>/dev/null || true
exit $((failures > 0))
