#!/usr/bin/env bash
# HTTP client figures beside curl and python3, on one loopback cpp-httplib server
# (net_bench_server), every command timed whole by /usr/bin/time, runs interleaved:
#  1. 1,000 small GETs as page XMLHttpRequests played by hostapp, beside one curl run fetching
#     the same URLs over a kept-alive connection;
#  2. the same GETs and a large text download through the runtime's connection alone
#     (net_fetch), beside curl;
#  3. the same download through the whole page road (an XMLHttpRequest in hostapp, every event
#     written to a file, which is checked), beside curl -o /dev/null and beside python3 reading the body,
#     decoding it as UTF-8 and encoding it as one JSON string.
# Prints the median wall time, CPU time (user + system), peak RSS and minor page faults of each
# (fresh memory is what a large body costs most), and the ratios. Each run's answer is checked.
# Usage: bash bench/net/compare_with_curl.sh [MB, default 100] [runs, default 5]
#   (BUILD_DIR= names the build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
export OMVI_NET_BENCH_MB=${1:-100}
runs=${2:-5}
source "$root/bench/measure.sh"
bench_need_runs "$runs"
hostapp=$(bench_tool "${BUILD_DIR:-}" hostapp app/hostapp)
fetch=$(bench_tool "${BUILD_DIR:-}" net_fetch bench/net/net_fetch)
server_tool=$(bench_tool "${BUILD_DIR:-}" net_bench_server bench/net/net_bench_server)
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

"$server_tool" >"$work/port" &
server=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
port=$(cat "$work/port")
base="http://127.0.0.1:$port"

# `report TITLE OURS PEER...` prints the medians of each and the ratios of OURS to each peer.
report() {
  local title=$1 ours=$2 name peer
  shift 2
  echo "== $title"
  printf '%-34s %9s %9s %11s %11s\n' "" "wall (s)" "CPU (s)" "peak (MiB)" "minor flt"
  for name in "$ours" "$@"; do
    read -r w c m f <<<"$(bench_median "$name")"
    printf '%-34s %9s %9s %11.1f %11s\n' "${label[$name]}" "$w" "$c" "$(awk -v k="$m" 'BEGIN{print k/1024}')" "$f"
  done
  read -r w1 c1 m1 _ <<<"$(bench_median "$ours")"
  for peer in "$@"; do
    read -r w2 c2 m2 _ <<<"$(bench_median "$peer")"
    awk -v n="${label[$peer]}" -v w1="$w1" -v w2="$w2" -v c1="$c1" -v c2="$c2" -v m1="$m1" -v m2="$m2" \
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

mb=$OMVI_NET_BENCH_MB
bytes=$((mb << 20))
declare -A label=(
  [xhr]="hostapp: 1,000 XHR GETs" [curl]="curl: 1,000 GETs, one process" [idle]="hostapp: idle"
  [fetch]="net_fetch: 1,000 GETs" [fetch-big]="net_fetch: $mb MB"
  [curl-big]="curl -o /dev/null: $mb MB" [xhr-big]="hostapp: $mb MB XHR"
  [python]="python3: read+decode+JSON")
# hostapp answers 0 when every line played, each wait included; curl prints each status.
bench_cmd xhr --stdout '"callback":"cb1000"' -- "$hostapp" --data "$work/data" "$work/small.jsonl"
bench_cmd curl --check '[[ $(grep -c "^200$" "$bench_out") == 1000 ]]' -- \
  curl -s -f --noproxy '*' -w '%{http_code}\n' -K "$work/small.curl"
bench_cmd idle -- "$hostapp" --data "$work/data" "$work/idle.jsonl"
bench_cmd fetch --stdout '^200 6000$' -- "$fetch" "$base/small/1" 1000
bench_cmd fetch-big --stdout "^200 $bytes\$" -- "$fetch" "$base/big"
bench_cmd curl-big --stdout "^200 $bytes\$" -- \
  curl -s -f --noproxy '*' -o /dev/null -w '%{http_code} %{size_download}\n' "$base/big"
bench_cmd xhr-big --stdout '"callback":"cb"' -- "$hostapp" --data "$work/data" "$work/big.jsonl"
# The body as one JSON string: its bytes, its quotes and a backslash before each of its newlines.
bench_cmd python --stdout "^$((bytes + 2 + bytes / 64))\$" -- python3 -c "$python_line"
bench_alternate "$runs"

report "1,000 small GETs on loopback" xhr curl idle
report "1,000 small GETs, client only" fetch curl
report "$mb MB download, client only" fetch-big curl-big
report "$mb MB download, whole page road" xhr-big curl-big python idle
