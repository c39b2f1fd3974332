#!/usr/bin/env bash
# The window's road against the local demo origin.
#   window-road.sh TEST_PROGRAM DEMO_TOOLS_DIR
set -euo pipefail
PROGRAM=$1
DEMO=$2
mkdir -p "${AURO_TEST_TMP:-/tmp}"
WORK=$(cd "$(mktemp -d "${AURO_TEST_TMP:-/tmp}/window-road-XXXXXX")" && pwd)
ORIGIN_PID=""
cleanup() {
  [[ -n "$ORIGIN_PID" ]] && kill "$ORIGIN_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
bash "$DEMO/make-package.sh" "$WORK/origin" 4 >/dev/null
python3 "$DEMO/origin.py" "$WORK/origin" --port-file "$WORK/origin/.port" --max-seconds 300 \
  --rate 1048576 >/dev/null &
ORIGIN_PID=$!
for _ in $(seq 1 100); do [[ -s "$WORK/origin/.port" ]] && break; sleep 0.1; done
BASE="http://127.0.0.1:$(cat "$WORK/origin/.port")"
bash "$DEMO/make-gamelist.sh" "$WORK/origin" "$BASE"
AURO_ROAD_BASE="$BASE" "$PROGRAM"
