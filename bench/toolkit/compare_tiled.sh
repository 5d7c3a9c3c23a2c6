#!/usr/bin/env bash
# Times "show a very wide, a very tall and a 100-megapixel picture (JPEG) in a 375 x 250 view on
# a 3x screen" through the tiled large-image context and through the plain one (tiled_show), the
# two interleaved run by run, and prints the median wall time and peak resident memory of each
# with their ratio, and what the tiled layer keeps.
# Usage: bench/toolkit/compare_tiled.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-5}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
tool="$(bench_tool "${1:-}" tiled_show bench/toolkit/tiled_show)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for size in "20000 400" "400 20000" "20000 5000"; do
  read -r w h <<<"$size"
  "$tool" make "$work/$w-$h.jpg" "$w" "$h"
  # Interleaved: one run of each in turn, so both see the same load.
  bench_cmd tiled --stdout '^tiled [0-9]+x[0-9]+: [0-9]+ tiles kept' -- \
    "$tool" show tiled "$work/$w-$h.jpg"
  bench_cmd plain --stdout '^plain [0-9]+x[0-9]+: ' -- "$tool" show plain "$work/$w-$h.jpg"
  bench_alternate "$runs" 1
  echo "${w} x ${h}, median of $runs:"
  tail -1 "$(bench_stdout tiled)"
  report_head 8 path
  report_cmd 8 tiled tiled
  report_cmd 8 plain plain
  report_vs tiled plain plain
done
