#!/usr/bin/env bash
# Download engine benchmark: auro-get against aria2c, axel and curl over
# emulated links (auro-linkemu) and plain loopback, served by a private nginx.
#
#   bash bench/engine.sh           full run (3 runs per figure, large files)
#   bash bench/engine.sh quick     fast check (small files, 1 run)
#
# Settings (environment):
#   AURO_GET=path      the auro-get binary (default: build/bin, then build-engine/bin,
#                      then build-bench/bin); missing -> auro-get rows are skipped
#   LINKEMU=path       the auro-linkemu binary (default: build/bin, then build-bench/bin)
#   RUNS=N             runs per figure; the median is shown (default 3, quick 1)
#   SCENARIOS="a b c d e"  which scenarios to run
#   TOOLS="auro aria2 aria2k1m axel curl"  which tools to compare in a-c
#   SIZE_LOCAL_MIB=N   size of the loopback file (scenarios c, d)
#   BENCH_TMP=dir      where the temporary folder goes (needs ~2.5 GiB free; default /tmp)
#   NGINX=path         the nginx binary (default /usr/sbin/nginx)
# Results: printed, and written to bench/out/engine-<time>.md (plus every
# single run in engine-<time>-runs.csv).
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MODE="${1:-full}"
case "$MODE" in
  full|quick) ;;
  *) echo "usage: bash bench/engine.sh [quick]" >&2; exit 2 ;;
esac

first_existing() {
  local f
  for f in "$@"; do
    if [[ -x "$f" ]]; then echo "$f"; return 0; fi
  done
  return 1
}

AURO_GET="${AURO_GET:-$(first_existing "$ROOT/build/bin/auro-get" "$ROOT/build-engine/bin/auro-get" "$ROOT/build-bench/bin/auro-get" || true)}"
LINKEMU="${LINKEMU:-$(first_existing "$ROOT/build/bin/auro-linkemu" "$ROOT/build-bench/bin/auro-linkemu" || true)}"
NGINX="${NGINX:-/usr/sbin/nginx}"
SCENARIOS="${SCENARIOS:-a b c d e}"
TOOLS="${TOOLS:-auro aria2 aria2k1m axel curl}"

if [[ "$MODE" == quick ]]; then
  RUNS="${RUNS:-1}"
  SIZE_LINK=$((32 << 20))     # scenarios a, b
  SIZE_LOCAL=$((256 << 20))   # scenario c
  SIZE_RESUME=$((32 << 20))   # scenario e
  LIMIT_SECONDS=8             # scenario d
else
  RUNS="${RUNS:-3}"
  SIZE_LINK=$((256 << 20))
  SIZE_LOCAL=$((1024 << 20))
  SIZE_RESUME=$((256 << 20))
  LIMIT_SECONDS=20
fi

die() { echo "engine.sh: $*" >&2; exit 1; }
[[ -n "$LINKEMU" && -x "$LINKEMU" ]] || die "auro-linkemu not found; build it: cmake --build build --target auro-linkemu (or set LINKEMU=)"
[[ -x "$NGINX" ]] || die "nginx not found at $NGINX (set NGINX=)"
for t in aria2c axel curl /usr/bin/time timeout sha256sum pgrep; do
  command -v "$t" >/dev/null || die "$t is missing"
done
HAVE_AURO=0
if [[ -n "$AURO_GET" && -x "$AURO_GET" ]]; then HAVE_AURO=1; fi
if [[ ! "$RUNS" =~ ^[1-9][0-9]*$ ]]; then die "RUNS must be a positive number"; fi
# SIZE_LOCAL_MIB= overrides the loopback file's size (scenarios c and d).
if [[ -n "${SIZE_LOCAL_MIB:-}" ]]; then
  [[ "$SIZE_LOCAL_MIB" =~ ^[1-9][0-9]*$ ]] || die "SIZE_LOCAL_MIB must be a positive number"
  SIZE_LOCAL=$((SIZE_LOCAL_MIB << 20))
fi

# ---------------------------------------------------------------- clean-up
WORK=""
NGINX_PID=""
LINK_PIDS=()
BG_PIDS=()
# Ends a process this script started, and the processes it started in turn.
kill_tree() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do kill_tree "$child"; done
  kill -KILL "$1" 2>/dev/null
}
# Removes one pid from a pid list: forget PIDS_VAR PID
forget() {
  local -n list=$1
  local kept=() p
  for p in "${list[@]}"; do [[ "$p" == "$2" ]] || kept+=("$p"); done
  list=("${kept[@]}")
}
cleanup() {
  local p
  for p in "${BG_PIDS[@]}"; do kill_tree "$p"; done
  for p in "${LINK_PIDS[@]}"; do kill -TERM "$p" 2>/dev/null; done
  if [[ -n "$NGINX_PID" ]]; then kill -QUIT "$NGINX_PID" 2>/dev/null; fi
  for p in "${BG_PIDS[@]}" "${LINK_PIDS[@]}" $NGINX_PID; do wait "$p" 2>/dev/null; done
  if [[ -n "$WORK" && -d "$WORK" ]]; then rm -rf -- "$WORK"; fi
}
trap cleanup EXIT
trap 'echo "engine.sh: interrupted" >&2; exit 130' INT TERM HUP

WORK="$(mktemp -d "${BENCH_TMP:-/tmp}/auro-bench-XXXXXX")" || die "cannot create a temporary folder"
chmod 755 "$WORK"   # nginx workers may run as another user
mkdir -p "$WORK/www" "$WORK/nginx" "$WORK/dl" "$WORK/log"

OUT_DIR="$ROOT/bench/out"
mkdir -p "$OUT_DIR"
STAMP="$(date -u +%Y%m%d-%H%M%S)"
REPORT="$OUT_DIR/engine-$STAMP.md"
RUNLOG="$OUT_DIR/engine-$STAMP-runs.csv"
echo "scenario,tool,run,ok,wall_s,user_s,sys_s,peak_rss_kib,bytes" >"$RUNLOG"
BENCH_START=$(date +%s)

say() { echo "$*" | tee -a "$REPORT"; }

# ---------------------------------------------------------------- helpers
now_ns() { date +%s%N; }
# seconds (3 decimals) between two ns stamps
span() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }
median() { printf '%s\n' "$@" | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print ""; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fmt() { if [[ -z "$2" ]]; then echo "-"; else awk -v v="$2" "BEGIN { printf \"$1\", v }"; fi; }
ratio() { if [[ -z "$1" || -z "$2" ]]; then echo "-"; else awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }'; fi; }

make_file() {  # name bytes
  head -c "$2" /dev/urandom >"$WORK/www/$1" || die "cannot create $1"
  chmod 644 "$WORK/www/$1"
  sha256sum "$WORK/www/$1" | cut -d' ' -f1 >"$WORK/$1.sha256"
}

start_nginx() {
  local tries port user_line=""
  if [[ "$(id -u)" == 0 ]]; then user_line="user root;"; fi
  for tries in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 30000))
    cat >"$WORK/nginx/nginx.conf" <<EOF
$user_line
worker_processes 1;
daemon off;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log warn;
events { worker_connections 512; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 300s;
  keepalive_requests 1000000;
  default_type application/octet-stream;
  client_body_temp_path $WORK/nginx/tmp;
  proxy_temp_path $WORK/nginx/tmp;
  fastcgi_temp_path $WORK/nginx/tmp;
  uwsgi_temp_path $WORK/nginx/tmp;
  scgi_temp_path $WORK/nginx/tmp;
  server {
    listen 127.0.0.1:$port;
    root $WORK/www;
  }
}
EOF
    "$NGINX" -p "$WORK/nginx" -e "$WORK/nginx/error.log" -c "$WORK/nginx/nginx.conf" >/dev/null 2>&1 &
    NGINX_PID=$!
    local i
    for i in $(seq 1 50); do
      if curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$port/"; then
        NGINX_PORT=$port
        return 0
      fi
      kill -0 "$NGINX_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -QUIT "$NGINX_PID" 2>/dev/null; wait "$NGINX_PID" 2>/dev/null
    NGINX_PID=""
  done
  die "nginx did not start: $(tail -3 "$WORK/nginx/error.log" 2>/dev/null)"
}

# start_link ARGS... -> LINK_PORT, LINK_PID, LINK_ERR (its stderr file)
LINK_SEQ=0
start_link() {
  LINK_SEQ=$((LINK_SEQ + 1))
  local pf="$WORK/link$LINK_SEQ.port"
  LINK_ERR="$WORK/log/link$LINK_SEQ.err"
  "$LINKEMU" --listen 0 --upstream "$NGINX_PORT" --port-file "$pf" --max-seconds 7200 "$@" >/dev/null 2>"$LINK_ERR" &
  LINK_PID=$!
  LINK_PIDS+=("$LINK_PID")
  local i
  for i in $(seq 1 100); do
    if [[ -s "$pf" ]]; then LINK_PORT="$(cat "$pf")"; return 0; fi
    kill -0 "$LINK_PID" 2>/dev/null || break
    sleep 0.05
  done
  die "auro-linkemu did not start: $(cat "$LINK_ERR")"
}
# stop_link -> LINK_DOWN (bytes the relay passed to clients)
stop_link() {
  kill -TERM "$LINK_PID" 2>/dev/null
  wait "$LINK_PID" 2>/dev/null
  forget LINK_PIDS "$LINK_PID"
  LINK_DOWN="$(sed -n 's/.* \([0-9]*\) bytes down.*/\1/p' "$LINK_ERR" | tail -1)"
}

tool_label() {
  case "$1" in
    auro) echo "auro-get -conn:3" ;;
    aria2) echo "aria2c -x3 -s3" ;;
    aria2k1m) echo "aria2c -x3 -s3 -k1M" ;;
    axel) echo "axel -n3" ;;
    curl) echo "curl (1 stream)" ;;
  esac
}

# tool_cmd TOOL URL OUT [resume] -> CMD array
tool_cmd() {
  local dir base
  dir="$(dirname "$3")"; base="$(basename "$3")"
  case "$1" in
    auro) CMD=("$AURO_GET" -conn:3 "$2" "$3") ;;
    aria2) CMD=(aria2c -q -x3 -s3 --allow-overwrite=true --auto-file-renaming=false -d "$dir" -o "$base" "$2") ;;
    aria2k1m) CMD=(aria2c -q -x3 -s3 -k1M --allow-overwrite=true --auto-file-renaming=false -d "$dir" -o "$base" "$2") ;;
    axel) CMD=(axel -q -n3 -o "$3" "$2") ;;
    curl) CMD=(curl -sS -f -o "$3" "$2") ;;
  esac
  if [[ "${4:-}" == resume ]]; then
    case "$1" in
      aria2|aria2k1m) CMD=(aria2c -q -c -x3 -s3 --auto-file-renaming=false -d "$dir" -o "$base" "$2") ;;
      curl) CMD=(curl -sS -f -C - -o "$3" "$2") ;;
    esac
  fi
}

# bg_run LOG CMD...: runs CMD in the background (so that a signal to this
# script is handled at once) and waits for it; the exit status is CMD's.
bg_run() {
  local log=$1; shift
  "$@" >"$log" 2>&1 &
  local pid=$!
  BG_PIDS+=("$pid")
  wait "$pid"
  local rc=$?
  forget BG_PIDS "$pid"
  return $rc
}

drop_output() { rm -f -- "$1" "$1.p2p" "$1.aria2" "$1.st"; }

# run_once SCENARIO TOOL RUN URL FILE TIMEOUT SYNC -> R_OK R_WALL R_CPU R_RSS
run_once() {
  local scen=$1 tool=$2 run=$3 url=$4 file=$5 to=$6 sync=$7
  local out="$WORK/dl/$file" tf="$WORK/log/time" log="$WORK/log/$scen-$tool-$run.log"
  drop_output "$out"
  tool_cmd "$tool" "$url" "$out"
  local t0 t1 rc
  t0=$(now_ns)
  bg_run "$log" /usr/bin/time -f '%U %S %M' -o "$tf" timeout --foreground -k 5 "$to" "${CMD[@]}"
  rc=$?
  if [[ "$sync" == 1 && -f "$out" ]]; then sync -- "$out"; fi
  t1=$(now_ns)
  R_WALL=$(span "$t0" "$t1")
  local u s m
  read -r u s m < <(tail -1 "$tf")
  R_CPU=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')
  R_RSS=$m
  R_OK=0
  if [[ $rc == 0 ]] && cmp -s "$out" "$WORK/www/$file"; then R_OK=1; fi
  if [[ $R_OK == 0 ]]; then
    echo "  ! $tool run $run failed (exit $rc, see below); excluded from the medians" >&2
    tail -3 "$log" >&2
  fi
  echo "$scen,$tool,$run,$R_OK,$R_WALL,$u,$s,$m,$(stat -c %s "$out" 2>/dev/null || echo 0)" >>"$RUNLOG"
  drop_output "$out"
}

# compare SCENARIO TITLE URL FILE TIMEOUT SYNC: every tool RUNS times
# (interleaved), then one table of medians.
compare() {
  local scen=$1 title=$2 url=$3 file=$4 to=$5 sync=$6
  local size; size=$(stat -c %s "$WORK/www/$file")
  local tools=() t
  for t in $TOOLS; do
    if [[ "$t" == auro && $HAVE_AURO == 0 ]]; then continue; fi
    tools+=("$t")
  done
  declare -A walls cpus rsss fails
  local run
  for run in $(seq 1 "$RUNS"); do
    for t in "${tools[@]}"; do
      echo "  [$scen] $(tool_label "$t") run $run/$RUNS ..." >&2
      run_once "$scen" "$t" "$run" "$url" "$file" "$to" "$sync"
      if [[ $R_OK == 1 ]]; then
        walls[$t]+="$R_WALL "; cpus[$t]+="$R_CPU "; rsss[$t]+="$R_RSS "
      else
        fails[$t]=$(( ${fails[$t]:-0} + 1 ))
      fi
    done
  done
  say ""
  say "### $title"
  say ""
  say "File $((size >> 20)) MiB, median of $RUNS run(s)$([[ $sync == 1 ]] && echo ', wall time includes fsync of the result')."
  say ""
  say "| tool | wall s | MB/s | CPU s (user+sys) | peak RSS MiB | speed vs aria2 | CPU vs aria2 | failed runs |"
  say "|---|---:|---:|---:|---:|---:|---:|---:|"
  local aw ac
  aw=$(median ${walls[aria2]:-}); ac=$(median ${cpus[aria2]:-})
  for t in "${tools[@]}"; do
    local w c r mbs
    w=$(median ${walls[$t]:-}); c=$(median ${cpus[$t]:-}); r=$(median ${rsss[$t]:-})
    mbs=""; [[ -n "$w" ]] && mbs=$(awk -v s="$size" -v w="$w" 'BEGIN { printf "%.2f", s / w / 1e6 }')
    say "| $(tool_label "$t") | $(fmt %.2f "$w") | $(fmt %.2f "$mbs") | $(fmt %.2f "$c") | $(fmt %.1f "$([[ -n $r ]] && awk -v r="$r" 'BEGIN{print r/1024}')") | $(ratio "$aw" "$w") | $(ratio "$c" "$ac") | ${fails[$t]:-0} |"
  done
}

# ---------------------------------------------------------------- start
say "# Engine benchmark ($MODE, $STAMP UTC)"
say ""
say "Machine: $(nproc) cores, $(uname -r); nginx $("$NGINX" -v 2>&1 | sed 's/.*\///'), $(aria2c --version | head -1), $(axel --version | head -1 | cut -d' ' -f1-2), curl $(curl --version | head -1 | cut -d' ' -f2)."
if [[ $HAVE_AURO == 1 ]]; then
  say "auro-get: $AURO_GET"
else
  say "auro-get: not found (set AURO_GET=); its rows are skipped"
fi
say "MB = 10^6 bytes. \"speed vs aria2\" = aria2c -x3 -s3 wall time / tool wall time (above 1 = faster); \"CPU vs aria2\" = tool CPU / aria2 CPU."

echo "preparing files in $WORK ..." >&2
start_nginx
make_file link.bin "$SIZE_LINK"
[[ " $SCENARIOS " == *" c "* || " $SCENARIOS " == *" d "* ]] && make_file local.bin "$SIZE_LOCAL"
[[ " $SCENARIOS " == *" e "* && "$SIZE_RESUME" != "$SIZE_LINK" ]] && make_file resume.bin "$SIZE_RESUME"
[[ " $SCENARIOS " == *" e "* && "$SIZE_RESUME" == "$SIZE_LINK" ]] && { ln "$WORK/www/link.bin" "$WORK/www/resume.bin"; cp "$WORK/link.bin.sha256" "$WORK/resume.bin.sha256"; }

link_timeout() {  # bytes, bytes/s of the slowest tool -> seconds
  awk -v s="$1" -v r="$2" 'BEGIN { printf "%d", s / r * 3 + 60 }'
}

for scen in $SCENARIOS; do
  case "$scen" in
  a)
    for rtt in 20 100; do
      echo "scenario a: shared 100 Mbit/s line, RTT $rtt ms" >&2
      start_link --rate 12500000 --delay-ms $((rtt / 2))
      compare "a$rtt" "a) 100 Mbit/s line shared by all connections, RTT $rtt ms" \
        "http://127.0.0.1:$LINK_PORT/link.bin" link.bin "$(link_timeout "$SIZE_LINK" 12500000)" 0
      stop_link
    done
    ;;
  b)
    for rtt in 20 100; do
      echo "scenario b: 4 MiB/s per connection, RTT $rtt ms" >&2
      start_link --per-conn-rate 4194304 --delay-ms $((rtt / 2))
      compare "b$rtt" "b) 4 MiB/s per connection (CDN cap), RTT $rtt ms" \
        "http://127.0.0.1:$LINK_PORT/link.bin" link.bin "$(link_timeout "$SIZE_LINK" 4194304)" 0
      stop_link
    done
    ;;
  c)
    echo "scenario c: loopback straight to nginx" >&2
    compare c "c) plain loopback straight to nginx (no emulated link)" \
      "http://127.0.0.1:$NGINX_PORT/local.bin" local.bin 600 1
    ;;
  d)
    echo "scenario d: rate-limit accuracy" >&2
    warm=2
    say ""
    say "### d) rate-limit accuracy: limit 1024 KB/s (1048576 B/s), $LIMIT_SECONDS s, loopback straight to nginx"
    say ""
    say "Bytes are what the tool itself took: fetched[] of auro-get's once-a-second lines, the file size for curl."
    say "\"steady\" = from second $warm to the end; \"overall\" = from the start, whole time; \"first s\" = bytes in the first second."
    say ""
    say "| tool | seconds | first s bytes | steady B/s | steady vs limit | overall B/s | overall vs limit |"
    say "|---|---:|---:|---:|---:|---:|---:|"
    dev() { if [[ -z "$1" ]]; then echo "-"; else awk -v r="$1" 'BEGIN { printf "%+.1f %%", (r / 1048576 - 1) * 100 }'; fi; }
    for t in auro curl; do
      if [[ "$t" == auro && $HAVE_AURO == 0 ]]; then continue; fi
      out="$WORK/dl/limit.bin"; drop_output "$out"
      url="http://127.0.0.1:$NGINX_PORT/local.bin"
      log="$WORK/log/d-$t.log"
      t0=$(now_ns)
      if [[ "$t" == auro ]]; then
        label="auro-get -limit:1024"
        "$AURO_GET" -limit:1024 "$url" "$out" >"$log" 2>&1 &
      else
        label="curl --limit-rate 1024K"
        curl -sS --limit-rate 1024K -o "$out" "$url" >"$log" 2>&1 &
      fi
      pid=$!; BG_PIDS+=("$pid")
      first_s=""; b_warm=""; b_end=""
      if [[ "$t" == curl ]]; then
        sleep 1 & wait $!; first_s=$(stat -c %s "$out" 2>/dev/null || echo 0)
        sleep "$((warm - 1))" & wait $!; b_warm=$(stat -c %s "$out" 2>/dev/null || echo 0); tw=$(now_ns)
        sleep "$((LIMIT_SECONDS - warm))" & wait $!; b_end=$(stat -c %s "$out" 2>/dev/null || echo 0)
      else
        sleep "$LIMIT_SECONDS" & wait $!
      fi
      t1=$(now_ns)
      kill -TERM "$pid" 2>/dev/null
      # give it a bounded time to stop, then force it
      for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
      forget BG_PIDS "$pid"
      secs=$(span "$t0" "$t1")
      if [[ "$t" == auro ]]; then
        # line k of the progress output is written k seconds after the start
        mapfile -t lines < <(grep '%.*fetched\[' "$log" | grep -o 'fetched\[[0-9]*\]' | tr -dc '0-9\n')
        n=${#lines[@]}
        if (( n > warm )); then
          first_s=${lines[0]}; b_warm=${lines[$((warm - 1))]}; b_end=${lines[$((n - 1))]}
          steady=$(awk -v a="$b_warm" -v b="$b_end" -v s="$((n - warm))" 'BEGIN { printf "%.0f", (b - a) / s }')
          overall=$(awk -v b="$b_end" -v s="$n" 'BEGIN { printf "%.0f", b / s }')
        else
          steady=""; overall=""
        fi
      else
        steady=$(awk -v a="$b_warm" -v b="$b_end" -v s="$(span "$tw" "$t1")" 'BEGIN { printf "%.0f", (b - a) / s }')
        overall=$(awk -v b="$b_end" -v s="$secs" 'BEGIN { printf "%.0f", b / s }')
      fi
      say "| $label | $secs | ${first_s:--} | ${steady:--} | $(dev "$steady") | ${overall:--} | $(dev "$overall") |"
      echo "d,$t,1,1,$secs,,,,${b_end:-0}" >>"$RUNLOG"
      drop_output "$out"
    done
    ;;
  e)
    echo "scenario e: resume after kill -9" >&2
    size=$(stat -c %s "$WORK/www/resume.bin")
    kill_at=$(awk -v s="$size" 'BEGIN { printf "%.1f", s / 12500000 * 0.4 + 0.5 }')
    say ""
    say "### e) resume after kill -9 (100 Mbit/s shared line, RTT 20 ms, $((size >> 20)) MiB, killed after $kill_at s)"
    say ""
    say "Bytes are counted by the relay (what crossed the link, HTTP headers included); fetched[] is what the tool itself reported."
    say ""
    say "| tool | run 1 bytes (killed) | run 2 bytes | fetched twice | fetched[] run 1 / run 2 | run 2 exit | sha256 |"
    say "|---|---:|---:|---:|---:|---:|---|"
    want=$(cat "$WORK/resume.bin.sha256")
    for t in auro aria2 curl; do
      if [[ "$t" == auro && $HAVE_AURO == 0 ]]; then continue; fi
      out="$WORK/dl/resume.bin"; drop_output "$out"
      start_link --rate 12500000 --delay-ms 10
      tool_cmd "$t" "http://127.0.0.1:$LINK_PORT/resume.bin" "$out" resume
      bg_run "$WORK/log/e-$t-1.log" timeout --foreground -s KILL "$kill_at" "${CMD[@]}"
      stop_link; first=${LINK_DOWN:-0}
      start_link --rate 12500000 --delay-ms 10
      tool_cmd "$t" "http://127.0.0.1:$LINK_PORT/resume.bin" "$out" resume
      bg_run "$WORK/log/e-$t-2.log" timeout --foreground -k 5 "$(link_timeout "$size" 12500000)" "${CMD[@]}"
      rc=$?
      stop_link; second=${LINK_DOWN:-0}
      got=$(sha256sum "$out" 2>/dev/null | cut -d' ' -f1)
      verdict="differs"; [[ "$got" == "$want" ]] && verdict="same"
      f1=$(grep -o 'fetched\[[0-9]*\]' "$WORK/log/e-$t-1.log" | tail -1 | tr -dc 0-9)
      f2=$(grep -o 'fetched\[[0-9]*\]' "$WORK/log/e-$t-2.log" | tail -1 | tr -dc 0-9)
      twice=$((first + second - size))
      fx="-"; [[ -n "$f2" ]] && fx="${f1:-?} / $f2"
      say "| $(tool_label "$t") | $first | $second | $twice ($(awk -v x="$twice" 'BEGIN { printf "%.2f", x / 1048576 }') MiB) | $fx | $rc | $verdict |"
      echo "e,$t,1,$([[ $verdict == same ]] && echo 1 || echo 0),,,,,$twice" >>"$RUNLOG"
      drop_output "$out"
    done
    ;;
  *) echo "engine.sh: unknown scenario '$scen' (a b c d e)" >&2 ;;
  esac
done

say ""
say "Total bench time: $(( $(date +%s) - BENCH_START )) s. Single runs: bench/out/$(basename "$RUNLOG")."
echo "report: $REPORT" >&2
