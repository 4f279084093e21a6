#!/usr/bin/env bash
# A host example built for Windows (examples/hosts) under Wine: a search on
# a worker thread that ends on its own, and one that is cancelled.
#
#   examples_test.sh WINE_SCRIPT PREFIX EXE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
wine_script=$1 prefix=$2 exe=$3
desktop=$(desktop_of "$prefix")
remove_on_exit "$desktop/results_search.txt"
check_search_and_cancel "$wine_script" "$prefix" "$exe"
echo "$(basename "$exe"): finished and cancelled searches right"
