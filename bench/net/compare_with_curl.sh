#!/usr/bin/env bash
# HTTP client figures beside curl, on one loopback cpp-httplib server (net_bench_server):
#  1. 1,000 small GETs as page XMLHttpRequests played by hostapp, beside one curl run fetching
#     the same URLs over a kept-alive connection;
#  2. a 100 MB text download through the runtime's connection (net_fetch), beside
#     curl -o /dev/null;
#  3. the same download through the whole page path (an XMLHttpRequest in hostapp, every event
#     printed to /dev/null), with its peak memory.
# Times are farm-bench medians of whole commands. Usage: bash bench/net/compare_with_curl.sh [MB]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/release}
export OMVI_NET_BENCH_MB=${1:-100}
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

cmake --preset release -S "$root" >/dev/null
cmake --build "$build" --target hostapp net_bench_server net_fetch -j4 >/dev/null

"$build/bench/net/net_bench_server" >"$work/port" &
server=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
port=$(cat "$work/port")
base="http://127.0.0.1:$port"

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
echo "== 1,000 small GETs: hostapp XHRs (A) vs one curl run (B)"
farm-bench -n 5 --timeout 600 --vs "curl -s --noproxy * -K $work/small.curl" -- \
  sh -c "'$build/app/hostapp' --data '$work/data' '$work/small.jsonl' >/dev/null"

echo "== ${OMVI_NET_BENCH_MB} MB download: PTNetConnection (A) vs curl -o /dev/null (B)"
farm-bench -n 5 --timeout 600 --vs "curl -s --noproxy * -o /dev/null $base/big" -- \
  "$build/bench/net/net_fetch" "$base/big"

printf '{"exec":"XMLHttpRequest","action":"open","args":["r","GET","%s/big"]}\n' "$base" \
  >"$work/big.jsonl"
printf '{"exec":"XMLHttpRequest","action":"send","args":["r","cb",null,{}]}\n' >>"$work/big.jsonl"
printf '{"wait":"callback","callback":"cb","final":true,"timeout":600}\n' >>"$work/big.jsonl"
echo "== ${OMVI_NET_BENCH_MB} MB download: hostapp XHR (A, peak memory) vs curl -o /dev/null (B)"
farm-bench -n 3 --timeout 1200 --vs "curl -s --noproxy * -o /dev/null $base/big" -- \
  sh -c "'$build/app/hostapp' --data '$work/data' '$work/big.jsonl' >/dev/null"
