#!/usr/bin/env bash
# Runs Windows test programs under Wine in a prefix that belongs to one build
# tree, so that no test run reads or writes ~/.wine or the user's home. The
# one place that knows where Wine is and where a build tree keeps its prefix.
#
#   wine.sh setup PREFIX            make the prefix if needed, start its server
#   wine.sh run PREFIX EXE [ARG...] run EXE in the prefix (the CMake emulator)
#   wine.sh stop PREFIX             stop the prefix's server
#   wine.sh desktop PREFIX          print the Unix path of the user's Desktop
#   wine.sh prefix BUILD_DIR        print the path of BUILD_DIR's prefix
#   wine.sh version                 print Wine's version; fails without Wine
set -euo pipefail
# A pattern that matches nothing expands to nothing, not to itself.
shopt -s nullglob

readonly wine_bin=/usr/lib/wine/wine64
readonly wineserver_bin=/usr/lib/wine/wineserver

usage() {
  echo "usage: $0 setup|run|stop|desktop PREFIX [EXE ARG...]" \
    "| prefix BUILD_DIR | version" >&2
  exit 64
}

action=${1:-}
case $action in
  version)
    exec "$wine_bin" --version
    ;;
  prefix)
    [[ $# -eq 2 ]] || usage
    printf '%s/wine-prefix\n' "${2%/}"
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

export WINEPREFIX=$prefix
# QUELP_WINEDEBUG lets a test trace one channel (trace+file) instead.
export WINEDEBUG=${QUELP_WINEDEBUG:--all}
# No Mono or Gecko install prompts.
export WINEDLLOVERRIDES='mscoree,mshtml='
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
may_remake() {
  [[ ! -e $prefix ]] && return 0
  [[ -d $prefix ]] || return 1
  [[ -e $prefix/.quelp-prefix || -e $prefix/system.reg || -d $prefix/drive_c ]] &&
    return 0
  # A folder that cannot be listed is not known to be empty.
  local entries
  entries=$(ls -A "$prefix") || return 1
  [[ -z $entries ]]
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
    "$wine_bin" "$@" || status=$?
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
    "$wineserver_bin" -w 9>&-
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
  "$wineserver_bin" -p120 >>"$prefix.server.log" 2>&1 </dev/null 9>&- ||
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
  stop)
    if [[ -d $prefix ]]; then
      "$wineserver_bin" -k 2>/dev/null || true
      "$wineserver_bin" -w
    fi
    ;;
  *)
    echo "$0: unknown action '$action'" >&2
    usage
    ;;
esac
