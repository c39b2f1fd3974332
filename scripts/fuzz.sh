#!/usr/bin/env bash
# Builds the libFuzzer targets (build-fuzz/: clang, ASan+UBSan) and runs each
# one on its corpus.
#   scripts/fuzz.sh --ci                short bounded runs of every target (CI)
#   scripts/fuzz.sh [SECONDS] [NAME...] longer runs by hand (default 300 s each)
# New inputs go into build-fuzz/corpus/<name>/ (copy the ones worth keeping
# into fuzz/corpus/<name>/); a crash leaves its input in build-fuzz/crashes/
# and must become a regular test case. The last line of each run, with its
# executions and coverage (cov, ft), is kept in build-fuzz/summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build-fuzz
ci=0
seconds=300
if [[ "${1:-}" == "--ci" ]]; then
  ci=1
  seconds=8
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DAURO_FUZZ=ON -DAURO_SANITIZE=address,undefined >/dev/null
if (($#)); then
  names=("$@")
else
  names=()
  for src in fuzz/*_fuzz.cpp; do names+=("$(basename "$src" _fuzz.cpp)"); done
fi
cmake --build "$BUILD" -j "$(nproc)" --target "${names[@]/%/_fuzz}"

# In memory where possible: the unpacker syncs what it writes.
scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$BUILD/crashes"
: > "$BUILD/summary.txt"
status=0
for name in "${names[@]}"; do
  fresh="$BUILD/corpus/$name"
  mkdir -p "$fresh"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$BUILD/crashes/$name-")
  # CI runs are repeatable: a fixed seed, so a red run is the code's change,
  # never the luck of the draw. Longer runs by hand take a fresh seed.
  ((ci)) && args+=(-runs=200000 -seed=1)
  [[ -f "fuzz/dict/$name.dict" ]] && args+=(-dict="fuzz/dict/$name.dict")
  log="$BUILD/$name.log"
  # Everything the code under test writes (logs, scratch files) stays in a
  # folder of its own.
  if ! env TMPDIR="$scratch" HOME="$scratch" AURO_MACHINE_ROOT="$scratch/machine" \
      ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$BUILD/bin/${name}_fuzz" "${args[@]}" "$fresh" "fuzz/corpus/$name" >"$log" 2>&1; then
    echo "== $name: FAILED (see $log and $BUILD/crashes/)"
    tail -40 "$log"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
  line=$(grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -1 || true)
  echo "$name: runs ${runs:-?} | ${line}" | tee -a "$BUILD/summary.txt"
done
exit $status
