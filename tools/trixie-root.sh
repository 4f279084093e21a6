#!/usr/bin/env bash
# A Debian 13 (trixie) root file system holding its Wine (10.0), kept in a
# cache outside the clone and keyed by a stamp of what it is made of, so that
# the Windows tier's programs can run under a second Wine: made once per
# machine (mmdebstrap, about 40 s and 1.1 GB), reused by every later run.
# Needs root (chroot and mounts).
#
#   trixie-root.sh path       print the root's folder (made or not)
#   trixie-root.sh make       make the root unless the cache has it
#   trixie-root.sh run CMD... make it, then run CMD with the root's mounts
#   trixie-root.sh remove     remove every cached root
#
# CMD runs in a mount namespace of its own: the root (read-only), /proc, a
# bind of /dev, /tmp and the clone are mounted there only, and unmounted
# when CMD ends, fails or is interrupted; the machine never sees them. A run
# killed before it could stop what ran in the root (kill -9) leaves those
# processes (a wineserver) behind in its namespace: the next run or remove
# ends them.
# QUELP_WINE_ROOT and QUELP_WINE_NAME tell cmake/wine.sh to use this Wine.
# The cache is QUELP_CACHE_DIR, else /var/cache/quelp (as root) or
# $XDG_CACHE_HOME/quelp.
set -euo pipefail

readonly suite=trixie
readonly variant=apt
# passwd: /etc/shadow, which the tests read to learn whether Wine runs as
# root (only root may read it); the apt variant has none.
readonly packages=(wine64 wine passwd)
# What the root is made of; changing any of it makes a new one.
readonly recipe="mmdebstrap --variant=$variant --include=${packages[*]} $suite"

if [[ -n ${QUELP_CACHE_DIR:-} ]]; then
  # Absolute: the mounts and the test of what runs in the root compare paths.
  cache=$(realpath -m -- "$QUELP_CACHE_DIR")
elif [[ $(id -u) -eq 0 ]]; then
  cache=/var/cache/quelp
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/quelp
fi
stamp=$(printf '%s\n' "$recipe" | sha256sum | cut -c1-16)
readonly cache stamp
readonly root=$cache/$suite-$stamp
self=$(realpath "${BASH_SOURCE[0]}")
clone=$(dirname "$(dirname "$self")")
readonly self clone

say() { echo "== trixie root: $*"; }
die() {
  echo "tools/trixie-root.sh: $*" >&2
  exit 1
}

usage() {
  echo "usage: $0 path | make | run CMD [ARG...] | remove" >&2
  exit 64
}

need_root() {
  [[ $(id -u) -eq 0 ]] || die "needs root (mmdebstrap, chroot and mounts)"
}

# Mount points at or below $1 in this process's view, one a line. The
# kernel writes a space, tab, line feed or backslash in a path as \ooo.
mounted_below() {
  local folder=$1 target
  while read -r _ target _; do
    target=$(printf '%b' "${target//\\/\\0}")
    if [[ $target == "$folder" || $target == "$folder"/* ]]; then
      printf '%s\n' "$target"
    fi
  done </proc/mounts
}

# Removes a root of the cache, or a half-made one; refuses while anything is
# mounted inside it, as a recursive delete through a bind of /dev would
# delete the machine's devices. --one-file-system keeps rm out of any other
# mount that appears meanwhile.
remove_root() {
  local folder=$1 mounts
  [[ $folder == "$cache"/"$suite"-* ]] || die "not a root of the cache: $folder"
  [[ -e $folder ]] || return 0
  mounts=$(mounted_below "$folder")
  if [[ -n $mounts ]]; then
    die "not removing $folder: mounted inside it:"$'\n'"$mounts"
  fi
  say "removing $folder"
  rm -rf --one-file-system -- "$folder"
}

is_ready() { [[ -e $root.ready && -x $root/usr/lib/wine/wine64 ]]; }

# Processes chrooted into a root of the cache whose run has gone: no
# enter-namespace shell is left in their mount namespace (it was killed
# with -9, so its cleanup never ran). They would keep the root busy.
end_orphans() {
  local pid command process_root live=() ns
  for pid in /proc/[0-9]*; do
    command=$(tr '\0' ' ' 2>/dev/null <"$pid/cmdline") || continue
    # Any clone's run: the cache is the machine's.
    if [[ $command == *"trixie-root.sh enter-namespace "* ]]; then
      live+=("$(readlink "$pid/ns/mnt" 2>/dev/null)")
    fi
  done
  for pid in /proc/[0-9]*; do
    process_root=$(readlink "$pid/root" 2>/dev/null) || continue
    [[ $process_root == "$cache/$suite"-* ]] || continue
    ns=$(readlink "$pid/ns/mnt" 2>/dev/null) || continue
    [[ " ${live[*]} " == *" $ns "* ]] && continue
    say "ending ${pid#/proc/}, left running in $process_root by a killed run"
    kill -KILL "${pid#/proc/}" 2>/dev/null || true
  done
}

make_root() {
  need_root
  mkdir -p "$cache"
  is_ready && return 0
  exec 7>"$root.lock"
  if ! flock -x -n 7; then
    say "waiting for another run that is making $root"
    flock -x 7
  fi
  if ! is_ready; then
    say "none cached for this package list (stamp $stamp); making $root"
    say "$recipe: about 40 s, 1.1 GB, from Debian's registry"
    rm -f "$root.ready"
    remove_root "$root.partial"
    remove_root "$root"
    # Its own mount namespace: whatever mmdebstrap mounts while it installs
    # goes away with it, even when it is killed.
    unshare --mount --propagation private -- \
      mmdebstrap --variant="$variant" --include="$(
        IFS=,
        echo "${packages[*]}"
      )" --mode=root "$suite" "$root.partial"
    mv "$root.partial" "$root"
    touch "$root.ready"
    say "made $root ($(du -sh "$root" | cut -f1))"
    remove_others
  fi
  exec 7>&-
}

# Roots of older package lists that no run is using.
remove_others() {
  local other
  for other in "$cache/$suite"-*; do
    [[ -d $other && $other != "$root" && $other != *.partial ]] || continue
    exec 6>"$other.lock"
    if flock -x -n 6; then
      remove_root "$other"
      rm -f "$other.ready" "$other.lock"
    fi
    exec 6>&-
  done
}

# Inside the namespace: mount, run, then stop what runs in the root and
# unmount, in reverse order, whatever ends the command.
mounts=()
enter() {
  local folder
  cleanup() {
    local status=$? ns pid
    trap - EXIT INT TERM HUP
    # Processes of this namespace chrooted into the root (wineservers that
    # a killed test left behind); other runs have namespaces of their own.
    ns=$(readlink /proc/$$/ns/mnt)
    for pid in /proc/[0-9]*; do
      pid=${pid#/proc/}
      [[ $pid == "$$" ]] && continue
      if [[ $(readlink "/proc/$pid/ns/mnt" 2>/dev/null) == "$ns" &&
        $(readlink "/proc/$pid/root" 2>/dev/null) == "$root" ]]; then
        kill -KILL "$pid" 2>/dev/null || true
      fi
    done
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
      umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" ||
        echo "tools/trixie-root.sh: could not unmount ${mounts[i]}" >&2
    done
    exit "$status"
  }
  trap cleanup EXIT
  bind() {
    mount "$@"
    mounts+=("${*: -1}")
  }
  # The folders that Windows programs and their trees live in, at the same
  # paths inside; the clone is covered by /tmp when it lies below.
  local shared=(/tmp)
  [[ $clone == /tmp/* ]] || shared+=("$clone")
  for folder in "${shared[@]}"; do
    mkdir -p "$root$folder"
  done
  # Each shared folder first gets a mount of its own, shared with its copy
  # inside the root, so that what a test mounts below it later (a full
  # tmpfs) is seen inside too. That comes before the root's own mounts: the
  # cache may lie below a shared folder (QUELP_CACHE_DIR in /tmp or in the
  # clone), and a bind made later would hide them. The namespace is
  # private: nothing of it reaches the host.
  for folder in "${shared[@]}"; do
    bind --bind "$folder" "$folder"
    mount --make-shared "$folder"
  done
  # Read-only first, so that no test changes the cached root.
  bind --bind "$root" "$root"
  mount -o remount,bind,ro "$root"
  bind -t proc proc "$root/proc"
  bind --bind /dev "$root/dev"
  for folder in "${shared[@]}"; do
    bind --bind "$folder" "$root$folder"
  done
  export QUELP_WINE_ROOT=$root QUELP_WINE_NAME=$suite
  # In the background, so that a signal to this shell is handled at once
  # (bash runs a trap only when its foreground command ends): the command
  # is ended with TERM (a background command ignores INT), and the mounts
  # go when it has ended. <&0: it would otherwise read /dev/null. 7>&-: the
  # root's lock is this shell's alone, so that what the command leaves
  # running (a wineserver) never holds it.
  "$@" <&0 7>&- &
  command=$!
  local signal
  for signal in INT TERM HUP; do
    # shellcheck disable=SC2064 # the signal's number, now
    trap "kill -TERM $command 2>/dev/null; wait $command; exit $((128 + $(kill -l "$signal")))" "$signal"
  done
  wait "$command"
}

case ${1:-} in
  path)
    printf '%s\n' "$root"
    ;;
  make)
    make_root
    ;;
  run)
    shift
    [[ $# -ge 1 ]] || usage
    make_root
    end_orphans
    # A shared lock while it runs: no other run removes this root meanwhile.
    exec 7>"$root.lock"
    flock -s 7
    exec unshare --mount --propagation private -- "$self" enter-namespace "$@"
    ;;
  enter-namespace)
    shift
    enter "$@"
    ;;
  remove)
    need_root
    end_orphans
    for folder in "$cache/$suite"-*; do
      [[ -d $folder ]] || continue
      exec 7>"${folder%.partial}.lock"
      flock -x 7
      remove_root "$folder"
      rm -f "${folder%.partial}.ready" "${folder%.partial}.lock"
    done
    ;;
  *)
    usage
    ;;
esac
