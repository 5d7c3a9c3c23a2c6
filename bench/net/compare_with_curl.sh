#!/usr/bin/env bash
# HTTP client figures beside curl and python3, on one loopback cpp-httplib server
# (net_bench_server), every command timed whole by /usr/bin/time, runs interleaved:
#  1. 1,000 small GETs as page XMLHttpRequests played by hostapp, beside one curl run fetching
#     the same URLs over a kept-alive connection;
#  2. the same GETs and a large text download through the runtime's connection alone
#     (net_fetch), beside curl;
#  3. the same download through the whole page road (an XMLHttpRequest in hostapp, every event
#     printed to /dev/null), beside curl -o /dev/null and beside python3 reading the body,
#     decoding it as UTF-8 and encoding it as one JSON string.
# Prints the median wall time, CPU time (user + system), peak RSS and minor page faults of each
# (fresh memory is what a large body costs most), and the ratios.
# Usage: bash bench/net/compare_with_curl.sh [MB, default 100] [runs, default 5]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/release}
export OMVI_NET_BENCH_MB=${1:-100}
runs=${2:-5}
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

if [[ ! -x $build/app/hostapp || ! -x $build/bench/net/net_fetch ]]; then
  cmake --preset release -S "$root" >/dev/null
  cmake --build "$build" --target hostapp net_bench_server net_fetch -j3 >/dev/null
fi

"$build/bench/net/net_bench_server" >"$work/port" &
server=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
port=$(cat "$work/port")
base="http://127.0.0.1:$port"

# `timed NAME CMD...` runs CMD once and appends "wall cpu kilobytes faults" to $work/NAME.
timed() {
  local name=$1
  shift
  /usr/bin/time -f "%e %U %S %M %R" -o "$work/time" "$@" >/dev/null 2>&1
  awk '{printf "%s %.2f %s %s\n", $1, $2 + $3, $4, $5}' "$work/time" >>"$work/${name//\//_}"
}

median() {  # column of $work/NAME
  awk -v c="$2" '{print $c}' "$work/${1//\//_}" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'
}

# `report TITLE OURS PEER...` prints the medians of each and the ratios of OURS to each peer.
report() {
  local title=$1 ours=$2
  shift 2
  echo "== $title"
  printf '%-34s %9s %9s %11s %11s\n' "" "wall (s)" "CPU (s)" "peak (MiB)" "minor flt"
  for name in "$ours" "$@"; do
    printf '%-34s %9s %9s %11.1f %11s\n' "$name" "$(median "$name" 1)" "$(median "$name" 2)" \
      "$(awk -v k="$(median "$name" 3)" 'BEGIN{print k/1024}')" "$(median "$name" 4)"
  done
  for peer in "$@"; do
    awk -v n="$peer" -v w1="$(median "$ours" 1)" -v w2="$(median "$peer" 1)" \
      -v c1="$(median "$ours" 2)" -v c2="$(median "$peer" 2)" \
      -v m1="$(median "$ours" 3)" -v m2="$(median "$peer" 3)" \
      'BEGIN {printf "ours / %s: wall %.2fx, CPU %.2fx, memory %.2fx\n", n, w1/w2, c1/(c2>0?c2:0.01), m1/m2}'
  done
}

# 1,000 small requests, one after the other as a page would await each.
: >"$work/small.jsonl"
: >"$work/small.curl"
for i in $(seq 1000); do
  printf '{"exec":"XMLHttpRequest","action":"open","args":["r","GET","%s/small/%d"]}\n' "$base" "$i"
  printf '{"exec":"XMLHttpRequest","action":"send","args":["r","cb%d",null,{}]}\n' "$i"
  printf '{"wait":"callback","callback":"cb%d","final":true}\n' "$i"
done >>"$work/small.jsonl"
for i in $(seq 1000); do
  printf 'url = "%s/small/%d"\noutput = "/dev/null"\n' "$base" "$i"
done >>"$work/small.curl"
# hostapp's own start and end, to tell the requests from the process.
: >"$work/idle.jsonl"  # an empty script: hostapp's start and end only

printf '{"exec":"XMLHttpRequest","action":"open","args":["r","GET","%s/big"]}\n' "$base" \
  >"$work/big.jsonl"
printf '{"exec":"XMLHttpRequest","action":"send","args":["r","cb",null,{}]}\n' >>"$work/big.jsonl"
printf '{"wait":"callback","callback":"cb","final":true,"timeout":600}\n' >>"$work/big.jsonl"

python_line="import json, sys, urllib.request
body = urllib.request.urlopen('$base/big').read()
sys.stdout.write(str(len(json.dumps(body.decode('utf-8')))))"

for ((r = 0; r < runs; r++)); do
  timed "hostapp: 1,000 XHR GETs" "$build/app/hostapp" --data "$work/data" "$work/small.jsonl"
  timed "curl: 1,000 GETs, one process" curl -s --noproxy '*' -K "$work/small.curl"
  timed "hostapp: idle" "$build/app/hostapp" --data "$work/data" "$work/idle.jsonl"
  timed "net_fetch: 1,000 GETs" "$build/bench/net/net_fetch" "$base/small/1" 1000
  timed "net_fetch: ${OMVI_NET_BENCH_MB} MB" "$build/bench/net/net_fetch" "$base/big"
  timed "curl -o /dev/null: ${OMVI_NET_BENCH_MB} MB" curl -s --noproxy '*' -o /dev/null "$base/big"
  timed "hostapp: ${OMVI_NET_BENCH_MB} MB XHR" "$build/app/hostapp" --data "$work/data" \
    "$work/big.jsonl"
  timed "python3: read+decode+JSON" python3 -c "$python_line"
done

report "1,000 small GETs on loopback" "hostapp: 1,000 XHR GETs" "curl: 1,000 GETs, one process" \
  "hostapp: idle"
report "1,000 small GETs, client only" "net_fetch: 1,000 GETs" "curl: 1,000 GETs, one process"
report "${OMVI_NET_BENCH_MB} MB download, client only" "net_fetch: ${OMVI_NET_BENCH_MB} MB" \
  "curl -o /dev/null: ${OMVI_NET_BENCH_MB} MB"
report "${OMVI_NET_BENCH_MB} MB download, whole page road" "hostapp: ${OMVI_NET_BENCH_MB} MB XHR" \
  "curl -o /dev/null: ${OMVI_NET_BENCH_MB} MB" "python3: read+decode+JSON" "hostapp: idle"
