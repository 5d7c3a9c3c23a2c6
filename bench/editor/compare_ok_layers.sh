#!/usr/bin/env bash
# Times the photo editor's OK (render and JPEG of the edit result) on a 12-megapixel and a
# 48-megapixel photo: with a stroke, a text, a sticker and mosaic (A) beside a filter-only edit
# (B) of the same photo, run in turn by farm-bench; quote the medians and the pairwise ratio.
# Usage: bench/editor/compare_ok_layers.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-5}"

source "$root/bench/measure.sh"
tool="$(bench_tool "$build" photo_edit_ok bench/editor/photo_edit_ok)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for size in "4000 3000" "8000 6000"; do
  read -r w h <<<"$size"
  "$tool" make "$work/photo.jpg" "$w" "$h"
  "$tool" "$work/photo.jpg" "$work/layers.jpg" layers >&2
  "$tool" "$work/photo.jpg" "$work/filter.jpg" filter >&2
  echo "== OK on $w x $h: stroke + text + sticker + mosaic (A) vs filter only (B)"
  farm-bench -n "$runs" --timeout 1200 --vs "$tool $work/photo.jpg $work/filter.jpg filter" -- \
    "$tool" "$work/photo.jpg" "$work/layers.jpg" layers
done
