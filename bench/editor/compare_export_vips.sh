#!/usr/bin/env bash
# Times "decode a 12-megapixel JPEG, crop a centred 3:2 region, turn it a quarter, encode JPEG at
# quality 75" done by the photo editor (photo_edit_export: the canvas's render and the edit
# result, which also scales a poster) beside the vips command lines doing the same crop, rot and
# JPEG save from the same file, run in turn, and prints the median wall time and peak resident
# memory of each and their ratios. Installs libvips-tools for this comparison only.
# Usage: bench/editor/compare_export_vips.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-5}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools vips:libvips-tools
tool="$(bench_tool "${1:-}" photo_edit_export bench/editor/photo_edit_export)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" make "$work/photo.jpg" 4000 3000

# The centred 3:2 region of 4000 x 3000: 4000 x 2667 from row 167; d270 turns counter-clockwise.
vips_cmd="vips crop $work/photo.jpg $work/crop.v 0 167 4000 2667 && vips rot $work/crop.v $work/rot.v d270 && vips jpegsave $work/rot.v $work/vips.jpg --Q 75"

# (The editor's crop rounds the region's 2666.7 rows down.)
bench_cmd ours --image "$work/ours.jpg" 2666x4000 -- "$tool" "$work/photo.jpg" "$work/ours.jpg"
bench_cmd vips --image "$work/vips.jpg" 2667x4000 -- sh -c "$vips_cmd"
bench_alternate "$runs" 1

echo "== crop 3:2, turn, JPEG 75 of a 4000 x 3000 JPEG, median of $runs"
report_head 20 tool
report_cmd 20 photo_edit_export ours
report_cmd 20 "vips (3 commands)" vips
report_vs ours vips vips
