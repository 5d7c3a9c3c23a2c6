#!/usr/bin/env bash
# Times zipping on all cores (zip_tool zip, the page's compress:) beside Info-ZIP `zip -r -6` on
# the same inputs, interleaved run by run: a 200 MB mixed tree and one 1 GB file. Prints the
# median wall time of each, the ratio (ours / zip), both archive sizes and their ratio, and checks
# our archives with `unzip -t`. Installs zip and unzip for this comparison only.
# Usage: bench/zip/compare_parallel_zip.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-5}"

source "$root/bench/measure.sh"
need_tools zip:zip unzip:unzip
tool="$(bench_tool "$build" zip_tool bench/zip/zip_tool)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" make-tree "$work/tree" 200
mkdir -p "$work/large"
"$tool" make-file "$work/large/one.bin" 1024

seconds() { /usr/bin/time -f "%e" "$@" 2>&1 >/dev/null | tail -1; }
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

printf '%-12s %10s %10s %7s %14s %14s %7s\n' input "ours (s)" "zip (s)" ratio "ours (bytes)" \
  "zip (bytes)" size
for input in tree large; do
  ours=() theirs=()
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/ours.zip" "$work/infozip.zip"
    ours+=("$(seconds "$tool" zip "$work/$input" "$work/ours.zip")")
    theirs+=("$(seconds sh -c "cd '$work/$input' && zip -q -r -6 '$work/infozip.zip' .")")
  done
  unzip -tq "$work/ours.zip" >/dev/null || { echo "unzip -t failed on ours for $input" >&2; exit 1; }
  a=$(median "${ours[@]}")
  b=$(median "${theirs[@]}")
  sa=$(stat -c %s "$work/ours.zip")
  sb=$(stat -c %s "$work/infozip.zip")
  printf '%-12s %10s %10s %7s %14s %14s %7s\n' "$input" "$a" "$b" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN{printf "%.2f", a/b}')" "$sa" "$sb" \
    "$(awk -v a="$sa" -v b="$sb" 'BEGIN{printf "%.4f", a/b}')"
done
echo "unzip -t: clean on both of ours"
