#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UBSan) in build/fuzz and runs all of them side by side, each for
# QUELP_FUZZ_SECONDS seconds (default 20), starting from the seeds in
# fuzz/corpus. Inputs found on the way are kept in build/fuzz/corpus and
# reused by the next run; a crashing input is left in build/fuzz.
#
#   tools/fuzz.sh                         the bounded run that CI makes
#   QUELP_FUZZ_SECONDS=3600 tools/fuzz.sh an hour per target
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${QUELP_FUZZ_SECONDS:-20}
build=build/fuzz
flags='-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer'
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS='-fsanitize=address,undefined' \
  -DQUELP_FUZZ=ON -DQUELP_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j 4
