#!/usr/bin/env bash
# Download tools over a line emulated at packet level: real TCP (slow start,
# losses at a drop-tail bottleneck and their recovery) between two network
# namespaces, unlike the relay of engine.sh, which paces a lossless stream.
#
#   sudo bash bench/packet-line.sh
#
#   client ns                                   server ns (nginx)
#   tools --- veth --[delay]<----------[tbf]--- veth --- nginx
#             (vc)  --------------------->[delay]  (vs)
#
# The server's side of the veth pair carries a token-bucket shaper (tc tbf:
# RATE, a drop-tail queue of QUEUE_MS at that rate), the bottleneck every
# connection shares. Every TCP packet of the origin's port is held DELAY_MS
# on arrival, in each namespace (auro-pktdelay on an NFQUEUE), so the round
# trip is 2 x DELAY_MS plus the queue. nginx logs the bytes it sends per
# request, so the table shows what the origin paid, not only the time.
#
# Settings (environment):
#   RATE=100mbit  DELAY_MS=50  QUEUE_MS=400  SIZE_MIB=64  RUNS=3
#   ORIGIN_CAP=   nginx limit_rate per connection (e.g. 4m = 4 MiB/s); empty = none
#   TOOLS="auro aria2 axel curl"
#   AURO_GET=path PKTDELAY=path (default: build/bin)
#   KEEP_LOGS=dir copy nginx's access log of every run there
# Prints one line per run (tool, seconds, origin bytes, origin bytes / file
# size, requests, CPU seconds, peak RSS) and the medians; writes both to
# bench/out/packet-line-<time>.md. Runs are interleaved (every tool once, then
# the next round). Needs root; cleans up on exit and after MAX_SECONDS.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RATE=${RATE:-100mbit}
DELAY_MS=${DELAY_MS:-50}
QUEUE_MS=${QUEUE_MS:-400}
SIZE_MIB=${SIZE_MIB:-64}
RUNS=${RUNS:-3}
ORIGIN_CAP=${ORIGIN_CAP:-}
TOOLS=${TOOLS:-auro aria2 axel curl}
AURO_GET=${AURO_GET:-$ROOT/build/bin/auro-get}
PKTDELAY=${PKTDELAY:-$ROOT/build/bin/auro-pktdelay}
MAX_SECONDS=${MAX_SECONDS:-3600}
PORT=8080

die() { echo "packet-line.sh: $*" >&2; exit 1; }
[[ $(id -u) == 0 ]] || die "needs root (network namespaces, tc, iptables)"
[[ -x "$PKTDELAY" ]] || die "auro-pktdelay not found at $PKTDELAY (scripts/deps.sh --bench, then build it)"
for t in ip tc nginx /usr/bin/time timeout cmp; do command -v "$t" >/dev/null || die "$t is missing"; done
IPT=iptables-legacy
command -v $IPT >/dev/null || IPT=iptables
command -v $IPT >/dev/null || die "iptables is missing"
[[ "$RUNS" =~ ^[1-9][0-9]*$ && "$SIZE_MIB" =~ ^[1-9][0-9]*$ && "$DELAY_MS" =~ ^[0-9]+$ ]] || die "bad RUNS, SIZE_MIB or DELAY_MS"

TAG="auropl$$"
NS_S="${TAG}s"
NS_C="${TAG}c"
W=""
DELAY_PIDS=()
cleanup() {
  local p
  for p in "${DELAY_PIDS[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${DELAY_PIDS[@]}"; do wait "$p" 2>/dev/null; done
  if [[ -n "$W" && -f "$W/nginx.pid" ]]; then kill -QUIT "$(cat "$W/nginx.pid")" 2>/dev/null; sleep 0.2; fi
  ip netns del "$NS_C" 2>/dev/null
  ip netns del "$NS_S" 2>/dev/null
  if [[ -n "$W" && -d "$W" ]]; then rm -rf -- "$W"; fi
}
trap cleanup EXIT
trap 'echo "packet-line.sh: interrupted" >&2; exit 130' INT TERM HUP

W=$(mktemp -d "${BENCH_TMP:-/tmp}/auro-packet-line-XXXXXX") || die "no temporary folder"
chmod 755 "$W"   # nginx workers read the file as another user
mkdir -p "$W/www" "$W/dl" "$W/tmp"
head -c $((SIZE_MIB << 20)) /dev/urandom >"$W/www/file.bin" && chmod 644 "$W/www/file.bin"
SIZE=$(stat -c %s "$W/www/file.bin")

# ---- the line
ip netns add "$NS_S" && ip netns add "$NS_C" || die "cannot create network namespaces"
ip link add vs netns "$NS_S" type veth peer name vc netns "$NS_C" || die "cannot create the veth pair"
ip -n "$NS_S" addr add 10.77.0.1/24 dev vs
ip -n "$NS_C" addr add 10.77.0.2/24 dev vc
for ns in "$NS_S" "$NS_C"; do ip -n "$ns" link set lo up; done
ip -n "$NS_S" link set vs up
ip -n "$NS_C" link set vc up
# tbf's queue in bytes: QUEUE_MS at the line rate.
ip netns exec "$NS_S" tc qdisc add dev vs root tbf rate "$RATE" burst 64kb latency "${QUEUE_MS}ms" || die "tc tbf failed"
if ((DELAY_MS > 0)); then
  ip netns exec "$NS_S" $IPT -t mangle -A PREROUTING -i vs -p tcp --dport $PORT -j NFQUEUE --queue-num 1 --queue-bypass || die "iptables failed"
  ip netns exec "$NS_C" $IPT -t mangle -A PREROUTING -i vc -p tcp --sport $PORT -j NFQUEUE --queue-num 1 --queue-bypass || die "iptables failed"
  for ns in "$NS_S" "$NS_C"; do
    ip netns exec "$ns" "$PKTDELAY" 1 $((DELAY_MS * 1000)) "$MAX_SECONDS" 2>>"$W/pktdelay.log" &
    DELAY_PIDS+=($!)
  done
fi

LIMIT_LINE=""
[[ -n "$ORIGIN_CAP" ]] && LIMIT_LINE="limit_rate $ORIGIN_CAP;"
cat >"$W/nginx.conf" <<EOF
worker_processes 1;
daemon on;
pid $W/nginx.pid;
error_log $W/nginx.err warn;
events { worker_connections 256; }
http {
  log_format sent '\$bytes_sent \$status "\$http_range" \$connection \$msec \$request_time';
  access_log $W/access.log sent;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 65;
  keepalive_requests 100000;
  $LIMIT_LINE
  client_body_temp_path $W/tmp;
  proxy_temp_path $W/tmp;
  fastcgi_temp_path $W/tmp;
  uwsgi_temp_path $W/tmp;
  scgi_temp_path $W/tmp;
  types { application/octet-stream bin; }
  server { listen 10.77.0.1:$PORT; root $W/www; }
}
EOF
ip netns exec "$NS_S" nginx -c "$W/nginx.conf" -p "$W" || die "nginx did not start"
sleep 0.3
URL="http://10.77.0.1:$PORT/file.bin"

STAMP=$(date -u +%Y%m%d-%H%M%S)
mkdir -p "$ROOT/bench/out"
REPORT="$ROOT/bench/out/packet-line-$STAMP.md"
say() { echo "$*" | tee -a "$REPORT"; }

run_one() {  # tool round
  local tool=$1 round=$2 cmd
  case $tool in
    auro) cmd=("$AURO_GET" "pdown://$URL" "$W/dl/file.bin") ;;
    aria2) cmd=(aria2c -q -x3 -s3 --file-allocation=none --allow-overwrite=true -d "$W/dl" -o file.bin "$URL") ;;
    axel) cmd=(axel -q -n 3 -o "$W/dl/file.bin" "$URL") ;;
    curl) cmd=(curl -s -o "$W/dl/file.bin" "$URL") ;;
    *) die "unknown tool $tool" ;;
  esac
  rm -rf "$W"/dl/* "$W"/dl/.[!.]* 2>/dev/null
  : >"$W/access.log"
  local s e
  s=$(date +%s%N)
  ip netns exec "$NS_C" timeout 600 /usr/bin/time -o "$W/time" -f "%U %S %M" "${cmd[@]}" >"$W/tool.log" 2>&1
  e=$(date +%s%N)
  sleep 0.2   # nginx writes the log line when the connection's request ends
  if ! cmp -s "$W/dl/file.bin" "$W/www/file.bin"; then
    echo "$tool round $round: wrong or missing result: $(tail -c 300 "$W/tool.log" | tr '\n' ' ')" >&2
    return
  fi
  [[ -n "${KEEP_LOGS:-}" ]] && mkdir -p "$KEEP_LOGS" && cp "$W/access.log" "$KEEP_LOGS/$tool-$round.log"
  local bytes reqs user sys rss
  read -r bytes reqs < <(awk '{ s += $1 } END { print s + 0, NR }' "$W/access.log")
  read -r user sys rss < <(tail -1 "$W/time")
  awk -v t="$tool" -v s="$s" -v e="$e" -v b="$bytes" -v z="$SIZE" -v r="$reqs" -v u="$user" -v y="$sys" -v m="$rss" \
    'BEGIN { printf "%-6s %8.2f %12d %7.4f %5d %6.2f %7.1f\n", t, (e - s) / 1e9, b, b / z, r, u + y, m / 1024 }'
}

say "# packet line: $RATE, round trip $((2 * DELAY_MS)) ms, queue ${QUEUE_MS} ms${ORIGIN_CAP:+, origin cap $ORIGIN_CAP per connection}; file $SIZE bytes; $RUNS runs"
say "# tool   seconds origin-bytes  /size  reqs  cpu-s  rss-MiB"
RESULTS="$W/results"
: >"$RESULTS"
for round in $(seq 1 "$RUNS"); do
  for tool in $TOOLS; do run_one "$tool" "$round" | tee -a "$RESULTS" | tee -a "$REPORT"; done
done
say "# medians: tool seconds origin-bytes/size requests cpu-s"
for tool in $TOOLS; do
  awk -v t="$tool" '$1 == t' "$RESULTS" | awk '
    function med(col,   n, i, j, v, tmp) {
      n = 0
      for (i = 1; i <= NR; i++) v[++n] = row[i, col]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { tmp = v[i]; v[i] = v[j]; v[j] = tmp }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { for (c = 1; c <= NF; c++) row[NR, c] = $c; name = $1 }
    END { if (NR) printf "%-6s %8.2f %7.4f %5d %6.2f\n", name, med(2), med(4), med(5), med(6) }' | tee -a "$REPORT"
done
[[ -s "$W/pktdelay.log" ]] && grep -h "packets" "$W/pktdelay.log" | sed 's/^/# /' | tee -a "$REPORT" >/dev/null
echo "written to $REPORT"
