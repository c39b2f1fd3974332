#!/usr/bin/env bash
# The window's figures: first paint, memory with the page loaded, idle CPU and
# the UI thread under a stalled origin. Runs on a private Xvfb when it is
# installed (closer to a desktop), otherwise offscreen.
#   bash bench/window.sh [BUILD]
set -euo pipefail
BUILD=${1:-build}
PROGRAM="$BUILD/bench/window_figures"
[[ -x "$PROGRAM" ]] || PROGRAM="$BUILD/bin/window_figures"
[[ -x "$PROGRAM" ]] || { echo "build window_figures first (cmake --build $BUILD --target window_figures)" >&2; exit 1; }
if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
if command -v Xvfb >/dev/null; then
  echo "== on Xvfb"
  bash "$(dirname "$0")/../tests/ui/run-under-xvfb.sh" "$PROGRAM"
fi
echo "== offscreen"
QT_QPA_PLATFORM=offscreen "$PROGRAM"
