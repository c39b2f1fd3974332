#!/usr/bin/env bash
# Runs the window tests that need a real X display: a private Xvfb and, when
# installed, a tray host (trayer) on it.
#   run-under-xvfb.sh PROGRAM [ARGS...]
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed (scripts/deps.sh installs it)" >&2
  exit 1
fi
for n in $(seq 90 140); do
  [[ -e /tmp/.X$n-lock ]] || { DISPLAY_NUM=$n; break; }
done
Xvfb ":$DISPLAY_NUM" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
TRAY=""
cleanup() {
  [[ -n "$TRAY" ]] && kill "$TRAY" 2>/dev/null || true
  kill "$XVFB" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 1 100); do [[ -e "/tmp/.X11-unix/X$DISPLAY_NUM" ]] && break; sleep 0.05; done
if command -v trayer >/dev/null; then
  trayer --edge bottom --align right --width 10 --height 24 >/dev/null 2>&1 &
  TRAY=$!
  sleep 0.5
fi
export QT_QPA_PLATFORM=xcb
"$@"
