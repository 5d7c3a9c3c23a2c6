#!/usr/bin/env bash
# Sticker downloads beside curl, on one loopback cpp-httplib server (net_bench_server): 100
# stickers of 200 KB through the toolkit's download manager with an empty cache (sticker_fetch:
# five at a time, each written to a temporary file and moved into the cache folder), beside
# curl --parallel --parallel-max 5 writing the same URLs to files, run in turn, and prints the
# median wall time and peak resident memory of each and their ratios.
# Usage: bash bench/toolkit/compare_with_curl.sh [RUNS, default 9]   (BUILD_DIR= names the build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-9}
source "$root/bench/measure.sh"
bench_need_runs "$runs"
server_tool=$(bench_tool "${BUILD_DIR:-}" net_bench_server bench/net/net_bench_server)
tool=$(bench_tool "${BUILD_DIR:-}" sticker_fetch bench/toolkit/sticker_fetch)
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

"$server_tool" >"$work/port" &
server=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
base="http://127.0.0.1:$(cat "$work/port")"

: >"$work/stickers.curl"
for i in $(seq 100); do
  printf 'url = "%s/sticker/%d"\noutput = "%s/curl/%d"\n' "$base" "$i" "$work" "$i"
done >>"$work/stickers.curl"
# Every sticker arrives whole: 100 of 204,800 bytes.
bench_cmd ours --before "rm -rf '$work/home'" --stdout '^100 20480000$' -- \
  "$tool" "$base" 100 "$work/home"
bench_cmd curl --before "rm -rf '$work/curl' && mkdir '$work/curl'" --files "$work/curl" 100 \
  --check "[[ \$(cat '$work'/curl/* | wc -c) == 20480000 ]]" -- \
  curl -s -f --noproxy '*' --parallel --parallel-max 5 -K "$work/stickers.curl"
bench_alternate "$runs"

echo "== 100 stickers of 200 KB, median of $runs"
report_head 40 tool
report_cmd 40 "download manager (sticker_fetch)" ours
report_cmd 40 "curl --parallel --parallel-max 5" curl
report_vs ours curl curl
