#!/usr/bin/env bash
# Runs Windows test programs under Wine in a prefix that belongs to one build
# tree, so that no test run reads or writes ~/.wine or the user's home. The
# one place that knows where Wine is and where a build tree keeps its prefix.
#
#   wine.sh setup PREFIX            make the prefix if needed, start its server
#   wine.sh run PREFIX EXE [ARG...] run EXE in the prefix (the CMake emulator)
#   wine.sh stop PREFIX             stop the prefix's server
#   wine.sh desktop PREFIX          print the Unix path of the user's Desktop
#   wine.sh drive PREFIX            print the Unix path of the prefix's C:
#   wine.sh prefix BUILD_DIR        print the path of BUILD_DIR's prefix
#   wine.sh version                 print Wine's version; fails without Wine
#
# The Wine is the machine's (Debian 12's Wine 8) unless QUELP_WINE_ROOT names
# a root file system that holds another one (tools/trixie-root.sh run sets
# it, with what Wine needs mounted inside): Wine then runs chrooted there,
# and each PREFIX stands for a twin of its own, PREFIX-QUELP_WINE_NAME, so
# that the two Wines never share a prefix. Paths outside the root must be
# mounted at the same place inside it.
set -euo pipefail
# A pattern that matches nothing expands to nothing, not to itself.
shopt -s nullglob

readonly wine_bin=/usr/lib/wine/wine64
readonly wineserver_bin=/usr/lib/wine/wineserver
readonly wine_root=${QUELP_WINE_ROOT:-}
readonly wine_name=${QUELP_WINE_NAME:-root}

usage() {
  echo "usage: $0 setup|run|stop|desktop|drive PREFIX [EXE ARG...]" \
    "| prefix BUILD_DIR | version" >&2
  exit 64
}

# Runs one of Wine's programs: the machine's, or the root's in the caller's
# working folder (chroot would start in /). Not root, the caller needs
# CAP_SYS_CHROOT (an ambient capability survives setpriv's change of user).
wine_program() {
  if [[ -z $wine_root ]]; then
    "$@"
    return
  fi
  if [[ ! -e $wine_root/proc/self ]]; then
    echo "$0: $wine_root has no /proc mounted; run through tools/trixie-root.sh run" >&2
    return 1
  fi
  /usr/sbin/chroot "$wine_root" /usr/bin/env --chdir="$PWD" "$@"
}

# The prefix that PREFIX stands for under the chosen Wine; a twin given
# again is itself.
twin_of() {
  if [[ -z $wine_root || $1 == *-"$wine_name" ]]; then
    printf '%s\n' "$1"
  else
    printf '%s-%s\n' "$1" "$wine_name"
  fi
}

action=${1:-}
case $action in
  version)
    wine_program "$wine_bin" --version
    exit
    ;;
  prefix)
    [[ $# -eq 2 ]] || usage
    twin_of "${2%/}/wine-prefix"
    exit 0
    ;;
esac
[[ $# -ge 2 ]] || usage
prefix=$2
shift 2
case $prefix in
  /*) ;;
  *) prefix=$PWD/$prefix ;;
esac
given=$prefix
prefix=$(twin_of "$prefix")

export WINEPREFIX=$prefix
# QUELP_WINEDEBUG lets a test trace one channel (trace+file) instead.
export WINEDEBUG=${QUELP_WINEDEBUG:--all}
# No Mono or Gecko install prompts.
export WINEDLLOVERRIDES=${QUELP_WINEDLLOVERRIDES:-mscoree,mshtml=}
# Under LANG=C Wine cannot create or open files with non-ASCII names.
export LANG=C.UTF-8
unset LC_ALL
# wineboot links the prefix's user folders (Desktop among them) into $HOME;
# a home inside the build tree keeps the real one out of reach.
export HOME=$prefix-home
unset XDG_CONFIG_HOME XDG_DESKTOP_DIR DISPLAY WAYLAND_DISPLAY

# Whether PREFIX may be removed and made again: it does not exist, is an
# empty folder, or is a prefix (one this script began, or one Wine made).
# Anything else, say a build tree named by mistake, is not ours to delete.
# A twin is judged with the PREFIX it stands for, so that a folder named by
# mistake is refused under either Wine.
may_remake() {
  local folder
  for folder in "$given" "$prefix"; do
    [[ ! -e $folder ]] && continue
    [[ -d $folder ]] || return 1
    [[ -e $folder/.quelp-prefix || -e $folder/system.reg || -d $folder/drive_c ]] &&
      continue
    # A folder that cannot be listed is not known to be empty.
    local entries
    entries=$(ls -A "$folder") || return 1
    [[ -z $entries ]] || return 1
  done
  return 0
}

# Now and then Wine ends a start within a few milliseconds, with status 1
# and not a word, while the prefix's server runs on: the program never ran
# (a run that reaches a program takes 35 ms or more here). Such a start is
# made again, at most twice, and written down in PREFIX.restarts.log; every
# other result, a program's own quick failure among them, is the program's.
readonly quick_failure_ms=25
run_wine() {
  local attempt status start elapsed
  for attempt in 1 2 3; do
    start=$(date +%s%N)
    status=0
    wine_program "$wine_bin" "$@" || status=$?
    elapsed=$((($(date +%s%N) - start) / 1000000))
    if [[ $status -ne 1 || $elapsed -ge $quick_failure_ms || $attempt -eq 3 ]]; then
      return "$status"
    fi
    printf '%s wine ended with 1 after %s ms before running %s; starting it again\n' \
      "$(date '+%F %T')" "$elapsed" "$*" >>"$prefix.restarts.log"
  done
}

# Makes the prefix once and keeps one persistent server for it; runs under a
# lock, as tests start side by side.
prepare() {
  # Refused before anything is made beside the folder.
  if [[ ! -e $prefix/.quelp-ready ]] && ! may_remake; then
    echo "$0: $prefix is not a Wine prefix; not removing it" >&2
    exit 1
  fi
  mkdir -p "$HOME"
  exec 9>"$prefix.lock"
  flock 9
  # The ready marker is written last, so a prefix that an interrupted run
  # left half made is made again; the first marker says it is one of ours.
  if [[ ! -e $prefix/.quelp-ready ]]; then
    rm -rf "$prefix"
    mkdir -p "$prefix"
    touch "$prefix/.quelp-prefix"
    # 9>&-: no process that outlives this one may hold the lock.
    run_wine wineboot -i >"$prefix.boot.log" 2>&1 </dev/null 9>&-
    # Let wineboot's server exit, so that the registry is on disk.
    wine_program "$wineserver_bin" -w 9>&-
    # The results file goes to the Desktop: make it a real, empty folder of
    # the prefix instead of a link to $HOME. Wine leaves a folder alone.
    local desktop
    for desktop in "$prefix"/drive_c/users/*/Desktop; do
      if [[ -L $desktop ]]; then
        rm "$desktop"
        mkdir "$desktop"
      fi
    done
    touch "$prefix/.quelp-ready"
  fi
  # A persistent server saves a second per Wine start; it outlives its last
  # client by two minutes at most. It exits with 2 when one already runs.
  local status=0
  wine_program "$wineserver_bin" -p120 >>"$prefix.server.log" 2>&1 </dev/null 9>&- ||
    status=$?
  if [[ $status -eq 0 ]]; then
    # A new server: the first program starts Wine's services, which live as
    # long as the server and keep the standard streams they were given.
    # Start them here, on a log, so that they hold no caller's pipe open.
    local services=0
    run_wine cmd /c exit 0 >>"$prefix.server.log" 2>&1 </dev/null 9>&- ||
      services=$?
    if [[ $services -ne 0 ]]; then
      echo "$0: Wine's services did not start in $prefix (exit code" \
        "$services); see $prefix.server.log" >&2
      exit "$services"
    fi
  fi
  exec 9>&-
}

case $action in
  setup)
    prepare
    ;;
  run)
    if [[ $# -lt 1 ]]; then
      echo "$0 run: no program given" >&2
      exit 64
    fi
    prepare
    # Not exec: a start that Wine gave up is made again.
    status=0
    run_wine "$@" || status=$?
    exit "$status"
    ;;
  desktop)
    # The prefix's own user, not Public.
    found=0
    for folder in "$prefix"/drive_c/users/*/Desktop; do
      [[ $folder == */Public/Desktop ]] && continue
      printf '%s\n' "$folder"
      found=1
    done
    if ((!found)); then
      echo "$0: $prefix has no user's Desktop" >&2
      exit 1
    fi
    ;;
  drive)
    if [[ ! -d $prefix/drive_c ]]; then
      echo "$0: $prefix has no C: drive" >&2
      exit 1
    fi
    printf '%s\n' "$prefix/drive_c"
    ;;
  stop)
    if [[ -d $prefix ]]; then
      wine_program "$wineserver_bin" -k 2>/dev/null || true
      wine_program "$wineserver_bin" -w
    fi
    ;;
  *)
    echo "$0: unknown action '$action'" >&2
    usage
    ;;
esac
