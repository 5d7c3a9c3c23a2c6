#!/usr/bin/env bash
# Times the photo editor's OK (render and JPEG of the edit result) on a 12-megapixel and a
# 48-megapixel photo: with a stroke, a text, a sticker and mosaic beside a filter-only edit of the
# same photo, run in turn, and prints the median wall time and peak resident memory of each and
# their ratios.
# Usage: bench/editor/compare_ok_layers.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-5}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
tool="$(bench_tool "${1:-}" photo_edit_ok bench/editor/photo_edit_ok)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for size in "4000 3000" "8000 6000"; do
  read -r w h <<<"$size"
  "$tool" make "$work/photo.jpg" "$w" "$h"
  bench_cmd layers --image "$work/layers.jpg" "${w}x$h" -- \
    "$tool" "$work/photo.jpg" "$work/layers.jpg" layers
  bench_cmd filter --image "$work/filter.jpg" "${w}x$h" -- \
    "$tool" "$work/photo.jpg" "$work/filter.jpg" filter
  bench_alternate "$runs" 1
  echo "== OK on $w x $h, median of $runs"
  report_head 36 edit
  report_cmd 36 "stroke + text + sticker + mosaic" layers
  report_cmd 36 "filter only" filter
  report_vs layers filter "filter only"
done
