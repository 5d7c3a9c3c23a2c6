#!/usr/bin/env bash
# Sticker downloads beside curl, on one loopback cpp-httplib server (net_bench_server): 100
# stickers of 200 KB through the toolkit's download manager with an empty cache (sticker_fetch:
# five at a time, each written to a temporary file and moved into the cache folder), beside
# curl --parallel --parallel-max 5 writing the same URLs to files.
# Times are farm-bench medians of whole commands. Usage: bash bench/toolkit/compare_with_curl.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/release}
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

cmake --preset release -S "$root" >/dev/null
cmake --build "$build" --target net_bench_server sticker_fetch -j2 >/dev/null

"$build/bench/net/net_bench_server" >"$work/port" &
server=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
base="http://127.0.0.1:$(cat "$work/port")"

mkdir -p "$work/curl" "$work/home"
: >"$work/stickers.curl"
for i in $(seq 100); do
  printf 'url = "%s/sticker/%d"\noutput = "%s/curl/%d"\n' "$base" "$i" "$work" "$i"
done >>"$work/stickers.curl"
echo "== 100 stickers of 200 KB: download manager (A) vs curl --parallel --parallel-max 5 (B)"
farm-bench -n 9 --timeout 600 \
  --vs "sh -c 'rm -f $work/curl/*; curl -s --noproxy \"*\" --parallel --parallel-max 5 -K $work/stickers.curl'" -- \
  "$build/bench/toolkit/sticker_fetch" "$base" 100 "$work/home"
