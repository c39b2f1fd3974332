#!/usr/bin/env bash
# End-to-end: auro-cli against the demo origin on 127.0.0.1, every
# machine-wide place in a folder of the test's own.
#   road.sh BIN_DIR DEMO_TOOLS_DIR SCENARIO
# Scenarios: zip, installer, hash-mismatch, interrupt-resume.
set -euo pipefail
BIN=$1
DEMO=$2
SCENARIO=$3

mkdir -p "${AURO_TEST_TMP:-/tmp}"
WORK=$(cd "$(mktemp -d "${AURO_TEST_TMP:-/tmp}/e2e-$SCENARIO-XXXXXX")" && pwd)
ORIGIN="$WORK/origin"
export AURO_MACHINE_ROOT="$WORK/machine"
mkdir -p "$ORIGIN" "$AURO_MACHINE_ROOT"
ORIGIN_PID=""
CLI_PID=""
cleanup() {
  [[ -n "$CLI_PID" ]] && kill -9 "$CLI_PID" 2>/dev/null || true
  [[ -n "$ORIGIN_PID" ]] && kill "$ORIGIN_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; echo "--- log:" >&2; cat "$AURO_MACHINE_ROOT"/ProgramData/AuroDownloader/log/*.log >&2 2>/dev/null || true; exit 1; }
expect_eq() { [[ "$1" == "$2" ]] || fail "$3: expected [$2], got [$1]"; }

start_origin() {  # [rate]
  [[ -n "$ORIGIN_PID" ]] && { kill "$ORIGIN_PID" 2>/dev/null || true; wait "$ORIGIN_PID" 2>/dev/null || true; }
  rm -f "$ORIGIN/.port"
  python3 "$DEMO/origin.py" "$ORIGIN" --port-file "$ORIGIN/.port" --max-seconds 300 --rate "${1:-0}" >/dev/null &
  ORIGIN_PID=$!
  for _ in $(seq 1 100); do [[ -s "$ORIGIN/.port" ]] && break; sleep 0.1; done
  [[ -s "$ORIGIN/.port" ]] || fail "origin did not start"
  BASE="http://127.0.0.1:$(cat "$ORIGIN/.port")"
}

run_cli() {  # args...; sets RC and OUT
  set +e
  OUT=$(timeout 120 "$BIN/auro-cli" "-XmlUrl:$BASE/GameList.xml" -RetryPause:1 -Retries:2 "$@" 2>&1)
  RC=$?
  set -e
  echo "$OUT"
}

reg() { "$BIN/auro-reg" get "$1" "$2" 2>/dev/null || true; }
log_text() { cat "$AURO_MACHINE_ROOT"/ProgramData/AuroDownloader/log/*.log 2>/dev/null; }
wait_for_file() { for _ in $(seq 1 100); do [[ -s "$1" ]] && return 0; sleep 0.1; done; return 1; }

GAME_DIR="$AURO_MACHINE_ROOT/Games/AuroGame"
DOWNLOAD_DIR="$AURO_MACHINE_ROOT/Games/GameDownload"

case "$SCENARIO" in
  zip)
    bash "$DEMO/make-package.sh" "$ORIGIN" 4
    start_origin
    bash "$DEMO/make-gamelist.sh" "$ORIGIN" "$BASE"
    # The downloader's own launcher exists while the game is not installed.
    run_cli
    expect_eq "$RC" 0 "exit code"
    wait_for_file "$GAME_DIR/started.log" || fail "the game was not started"
    grep -q "nice\[19\]" "$GAME_DIR/started.log" || fail "the game did not run at idle priority"
    [[ -x "$GAME_DIR/AuroGame.exe" ]] || fail "the game lost its executable bit"
    cmp -s "$DOWNLOAD_DIR/AuroGame.zip" "$ORIGIN/AuroGame.zip" || fail "package differs from the origin's"
    [[ ! -e "$DOWNLOAD_DIR/AuroGame.zip.p2p" ]] || fail "temporary file left behind"
    expect_eq "$(reg 'SOFTWARE\AuroGame' path)" "$GAME_DIR/AuroGame.exe" "game path value"
    expect_eq "$(reg 'SOFTWARE\AuroGame' version)" "1.0.0" "game version value"
    expect_eq "$(reg 'SOFTWARE\Zudera' path)" "$GAME_DIR/Zudera.exe" "client path value"
    expect_eq "$(reg 'SOFTWARE\AuroDownloader' version)" "$("$BIN/auro-reg" get 'SOFTWARE\AuroDownloader' version)" "own version"
    [[ -n "$(reg 'SOFTWARE\AuroDownloader' path)" ]] || fail "own path not recorded"
    [[ -f "$AURO_MACHINE_ROOT/Desktop/Auro演示游戏.desktop" ]] || fail "no game launcher on the desktop"
    [[ ! -e "$AURO_MACHINE_ROOT/Desktop/Auro高速下载器.desktop" ]] || fail "downloader launcher not removed"
    log_text | grep -q "Set status DOWNLOAD_STATUS_INSTALLED." || fail "no INSTALLED line"
    # A second start finds the game installed and starts it at once.
    rm -f "$GAME_DIR/started.log"
    run_cli
    expect_eq "$RC" 0 "exit code of the second start"
    log_text | grep -q "Init status DOWNLOAD_STATUS_INSTALLED." || fail "second start did not see the game"
    wait_for_file "$GAME_DIR/started.log" || fail "the game was not started again"
    ;;

  installer)
    # An installer package: started without arguments, nothing relative registered.
    cat > "$ORIGIN/AuroSetup.exe" <<SETUP
#!/bin/sh
echo "setup started: args[\$*]" >> "$WORK/setup.log"
SETUP
    start_origin
    bash "$DEMO/make-gamelist.sh" "$ORIGIN" "$BASE" 4000 AuroSetup.exe
    sed -i 's|<PackageType>0</PackageType>|<PackageType>1</PackageType>|' "$ORIGIN/GameList.xml"
    run_cli
    wait_for_file "$WORK/setup.log" || fail "the installer was not started"
    expect_eq "$(cat "$WORK/setup.log")" "setup started: args[]" "installer arguments"
    log_text | grep -q "Set status DOWNLOAD_STATUS_INSTALLED." || fail "installer start not reported as installed"
    expect_eq "$(reg 'SOFTWARE\Zudera' path)" "" "client path after an installer"
    # Nothing installed the game for real, so there was nothing to launch.
    expect_eq "$RC" 7 "exit code without a game to launch"
    ;;

  hash-mismatch)
    bash "$DEMO/make-package.sh" "$ORIGIN" 1
    start_origin
    bash "$DEMO/make-gamelist.sh" "$ORIGIN" "$BASE"
    sed -i 's|<GameSha256>[0-9a-f]*</GameSha256>|<GameSha256>'"$(printf '0%.0s' $(seq 64))"'</GameSha256>|' "$ORIGIN/GameList.xml"
    run_cli
    expect_eq "$RC" 5 "exit code after a refused package"
    [[ ! -e "$GAME_DIR" ]] || fail "a refused package was unpacked"
    log_text | grep -q "Set status DOWNLOAD_STATUS_INSTALL_ERROR." || fail "no INSTALL_ERROR"
    expect_eq "$(reg 'SOFTWARE\AuroGame' path)" "" "game registered after a refused package"
    # Set aside and fetched once more, then given up with the cause: no loop.
    expect_eq "$(log_text | grep -c 'Start unzip\[')" 2 "checks of the package"
    log_text | grep -q "it is to be downloaded again" || fail "not offered for a new download"
    cmp -s "$DOWNLOAD_DIR/AuroGame.zip.damaged" "$ORIGIN/AuroGame.zip" || fail "damaged package not kept"
    [[ ! -e "$DOWNLOAD_DIR/AuroGame.zip" ]] || fail "damaged package left in place"
    grep -Eq "原因: 安装包已损坏 \(哈希值不符\)|cause: package damaged \(hash differs\)" <<<"$OUT" || fail "no cause line"
    # The give-up line tells the final failure, not the earlier "downloaded again" box.
    grep -E "放弃: |Giving up: " <<<"$OUT" | grep -Eqv "重新下载|downloaded again" || fail "stale message in the give-up line"
    ;;

  interrupt-resume)
    bash "$DEMO/make-package.sh" "$ORIGIN" 24
    start_origin 1048576   # 1 MiB/s per connection: slow enough to stop midway
    bash "$DEMO/make-gamelist.sh" "$ORIGIN" "$BASE"
    P2P="$DOWNLOAD_DIR/AuroGame.zip.p2p"
    # 1. Ctrl-C: the exit sequence stores the progress and keeps the .p2p file.
    "$BIN/auro-cli" "-XmlUrl:$BASE/GameList.xml" > "$WORK/run1.txt" 2>&1 &
    CLI_PID=$!
    wait_for_file "$P2P" || fail "download did not start"
    sleep 3
    kill -INT "$CLI_PID"
    set +e; wait "$CLI_PID"; RC=$?; set -e; CLI_PID=""
    expect_eq "$RC" 130 "exit code after Ctrl-C"
    [[ -f "$P2P" ]] || fail ".p2p removed by Ctrl-C"
    log_text | grep -q "Exit downloader abort download." || fail "no exit sequence"
    # 2. Without AutoDownload the next start pauses; kill -9 it while it resumes.
    "$BIN/auro-cli" "-XmlUrl:$BASE/GameList.xml" > "$WORK/run2.txt" 2>&1 &
    CLI_PID=$!
    for _ in $(seq 1 100); do grep -q "Download is not complete.Init status DOWNLOAD_STATUS_PAUSE." <(log_text) && break; sleep 0.1; done
    sleep 2
    kill -9 "$CLI_PID"; wait "$CLI_PID" 2>/dev/null || true; CLI_PID=""
    [[ -f "$P2P" ]] || fail ".p2p removed by kill -9"
    # 3. AutoDownload resumes by itself, at full speed now, and ends in a launch.
    start_origin 0
    bash "$DEMO/make-gamelist.sh" "$ORIGIN" "$BASE"
    run_cli -AutoDownload:1
    expect_eq "$RC" 0 "exit code of the resumed run"
    log_text | grep -q "Download is not complete. Init Status DOWNLOAD_STATUS_DOWNLOADING." || fail "no automatic resume"
    cmp -s "$DOWNLOAD_DIR/AuroGame.zip" "$ORIGIN/AuroGame.zip" || fail "resumed package differs"
    wait_for_file "$GAME_DIR/started.log" || fail "the game was not started"
    ;;

  *)
    fail "unknown scenario $SCENARIO"
    ;;
esac
echo "scenario $SCENARIO passed"
