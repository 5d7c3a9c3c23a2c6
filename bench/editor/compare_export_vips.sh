#!/usr/bin/env bash
# Times "decode a 12-megapixel JPEG, crop a centred 3:2 region, turn it a quarter, encode JPEG at
# quality 75" done by the photo editor (photo_edit_export: the canvas's render and the edit
# result, which also scales a poster) beside the vips command lines doing the same crop, rot and
# JPEG save from the same file. Whole commands side by side with farm-bench; quote the medians.
# Installs libvips-tools for this comparison only.
# Usage: bench/editor/compare_export_vips.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-5}"

source "$root/bench/measure.sh"
need_tools vips:libvips-tools
tool="$(bench_tool "$build" photo_edit_export bench/editor/photo_edit_export)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" make "$work/photo.jpg" 4000 3000
"$tool" "$work/photo.jpg" "$work/ours.jpg" >&2

# The centred 3:2 region of 4000 x 3000: 4000 x 2667 from row 167; d270 turns counter-clockwise.
vips_cmd="vips crop $work/photo.jpg $work/crop.v 0 167 4000 2667 && vips rot $work/crop.v $work/rot.v d270 && vips jpegsave $work/rot.v $work/vips.jpg --Q 75"
sh -c "$vips_cmd"
vipsheader "$work/ours.jpg" "$work/vips.jpg" >&2

echo "== crop 3:2, turn, JPEG 75 of a 4000 x 3000 JPEG: photo_edit_export (A) vs vips (B)"
farm-bench -n "$runs" --timeout 600 --vs "sh -c '$vips_cmd'" -- "$tool" "$work/photo.jpg" "$work/ours.jpg"
