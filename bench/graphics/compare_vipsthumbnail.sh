#!/usr/bin/env bash
# Times "decode a 12-megapixel JPEG, downscale to 1080 pixels wide, encode JPEG at quality 0.8"
# done by our graphics_thumbnail and by vipsthumbnail on the same input, run in turn, and prints
# the median wall time and peak resident memory of each. Installs libvips-tools for this
# comparison only.
# Usage: bench/graphics/compare_vipsthumbnail.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-7}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools vipsthumbnail:libvips-tools
tool="$(bench_tool "${1:-}" graphics_thumbnail bench/graphics/graphics_thumbnail)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --make-input "$work/photo.jpg"

bench_cmd ours --image "$work/ours.jpg" 1080x810 -- "$tool" "$work/photo.jpg" "$work/ours.jpg" 1080
bench_cmd vips --image "$work/vips.jpg" 1080x810 -- \
  vipsthumbnail "$work/photo.jpg" --size 1080x -o "$work/vips.jpg[Q=80]"
bench_alternate "$runs"

report_head 20 tool
report_cmd 20 graphics_thumbnail ours
report_cmd 20 vipsthumbnail vips
