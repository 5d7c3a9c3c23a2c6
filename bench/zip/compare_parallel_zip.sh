#!/usr/bin/env bash
# Times zipping on all cores (zip_tool zip, the page's compress:) beside Info-ZIP `zip -r -6` on
# the same inputs, interleaved run by run: a 200 MB mixed tree and one 1 GB file. Prints the
# median wall time of each, the ratio (ours / zip), both archive sizes and their ratio, and checks
# every archive of each run with `unzip -t`. Installs zip and unzip for this comparison only.
# Usage: bench/zip/compare_parallel_zip.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-5}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools zip:zip unzip:unzip
tool="$(bench_tool "${1:-}" zip_tool bench/zip/zip_tool)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" make-tree "$work/tree" 200
mkdir -p "$work/large"
"$tool" make-file "$work/large/one.bin" 1024

printf '%-12s %10s %10s %7s %14s %14s %7s\n' input "ours (s)" "zip (s)" ratio "ours (bytes)" \
  "zip (bytes)" size
for input in tree large; do
  bench_cmd ours --zip "$work/ours.zip" -- "$tool" zip "$work/$input" "$work/ours.zip"
  bench_cmd zip --zip "$work/infozip.zip" -- \
    sh -c "cd '$work/$input' && zip -q -r -6 '$work/infozip.zip' ."
  bench_alternate "$runs"
  read -r a _ <<<"$(bench_median ours)"
  read -r b _ <<<"$(bench_median zip)"
  sa=$(stat -c %s "$work/ours.zip")
  sb=$(stat -c %s "$work/infozip.zip")
  printf '%-12s %10s %10s %7s %14s %14s %7s\n' "$input" "$a" "$b" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN{printf "%.2f", a/b}')" "$sa" "$sb" \
    "$(awk -v a="$sa" -v b="$sb" 'BEGIN{printf "%.4f", a/b}')"
done
echo "unzip -t: clean on every archive"
