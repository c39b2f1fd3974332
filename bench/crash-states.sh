#!/usr/bin/env bash
# The full power-cut exploration (CI runs a small one in crash_tests): a
# download of SIZE_MIB MiB (default 16) stopped, resumed and finished, an
# installation of 24 files and 40 commits to each store; every sync point,
# each pending write kept alone, torn after its first page, and in pairs.
#   bash bench/crash-states.sh [SIZE_MIB]
# Needs the build (build/, or BUILD=folder); prints one line per workload and
# writes it to bench/out/crash-states-<time>.txt. Exit 1 when a fault is found.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target crash-explore crash-driver auro-get auro_fsrecord >/dev/null
mkdir -p bench/out
out="bench/out/crash-states-$(date +%Y%m%d-%H%M%S).txt"
mkdir -p "${AURO_TEST_TMP:-$BUILD/test-tmp}"
export AURO_TEST_TMP=$(realpath "${AURO_TEST_TMP:-$BUILD/test-tmp}")
# Absolute paths: the programs under test run in folders of their own.
bin=$(realpath "$BUILD/bin")
"$bin/crash-explore" "$(realpath "$BUILD"/tests/crash/libauro_fsrecord.so)" "$bin/auro-get" \
  "$bin/crash-driver" "${1:-16}" | tee "$out"
