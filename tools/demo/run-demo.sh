#!/usr/bin/env bash
# The demo: the whole road from game list to launch, on this machine, without
# touching it. A local demo origin on 127.0.0.1 serves a generated game list
# and the zip package of a small demo game; every machine-wide place (data
# folder, desktop, start menu, registry store, log-on entries, the download
# drive) lies under $BUILD/demo-machine.
#   run-demo.sh [BUILD]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
MACHINE="$BUILD/demo-machine"
ORIGIN="$BUILD/demo-origin"
BIN="$BUILD/bin"

rm -rf "$MACHINE"
mkdir -p "$MACHINE" "$ORIGIN"
if [[ ! -f "$ORIGIN/AuroGame.zip" ]]; then
  echo "== Building the demo package"
  bash "$HERE/make-package.sh" "$ORIGIN" 48
fi

echo "== Starting the demo origin"
rm -f "$ORIGIN/.port"
# 6 MiB/s per connection, so that the progress can be watched.
python3 "$HERE/origin.py" "$ORIGIN" --port-file "$ORIGIN/.port" --max-seconds 900 --rate 6291456 >/dev/null &
ORIGIN_PID=$!
trap 'kill $ORIGIN_PID 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [[ -s "$ORIGIN/.port" ]] && break; sleep 0.1; done
PORT=$(cat "$ORIGIN/.port")
BASE="http://127.0.0.1:$PORT"
bash "$HERE/make-gamelist.sh" "$ORIGIN" "$BASE"
echo "   $BASE/GameList.xml"

export AURO_MACHINE_ROOT="$MACHINE"
if [[ -x "$BIN/AuroDownloader" && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
  echo "== Running the window: AuroDownloader -XmlUrl:$BASE/GameList.xml"
  echo "   (press the operate button; the window ends when the game starts)"
  "$BIN/AuroDownloader" "-XmlUrl:$BASE/GameList.xml"
else
  echo "== No display: running the console road: auro-cli -XmlUrl:$BASE/GameList.xml"
  "$BIN/auro-cli" "-XmlUrl:$BASE/GameList.xml"
  if [[ -x "$BIN/ui_tests" ]]; then
    PICTURES="$BUILD/demo-pictures"
    rm -rf "$PICTURES"
    echo "== The window's pictures (every status and both dialogs) go to $PICTURES"
    (cd "$BUILD" && AURO_TEST_TMP="$BUILD/test-tmp" AURO_PICTURES_DIR="$PICTURES" \
      QT_QPA_PLATFORM=offscreen "$BIN/ui_tests" \
      --gtest_filter='MainWindowTest.PictureOfEveryStatus:DialogsTest.Reminder*Zero*:DialogsTest.Settings*Refuse*' \
      >/dev/null && ls "$PICTURES")
  fi
fi
echo
echo "== Where everything ended up (under $MACHINE)"
echo "-- the game:"
find "$MACHINE/Games/AuroGame" -maxdepth 1 | sed "s|$MACHINE/||" | sort
echo "-- the game says:"
# The game was started without waiting for it; give it a moment to write.
for _ in $(seq 1 50); do [[ -s "$MACHINE/Games/AuroGame/started.log" ]] && break; sleep 0.1; done
cat "$MACHINE/Games/AuroGame/started.log" || echo "(the game was not started)"
echo "-- launchers (desktop and start menu):"
ls "$MACHINE/Desktop" "$MACHINE/StartMenu"
echo "-- registry values:"
"$BIN/auro-reg" list
echo "-- log-on entries:"
ls "$MACHINE/autostart" 2>/dev/null || echo "(none)"
echo "-- application log:"
ls "$MACHINE/ProgramData/AuroDownloader/log/"
