#!/usr/bin/env bash
# Times "decode a 12-megapixel JPEG, downscale to 1080 pixels wide, encode JPEG at quality 0.8"
# done by our graphics_thumbnail and by vipsthumbnail on the same input, and prints the median
# wall time and peak resident memory of each. Installs libvips-tools for this comparison only.
# Usage: bench/graphics/compare_vipsthumbnail.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-7}"

source "$root/bench/measure.sh"
need_tools vipsthumbnail:libvips-tools
tool="$(bench_tool "$build" graphics_thumbnail bench/graphics/graphics_thumbnail)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --make-input "$work/photo.jpg"

read -r ours_t ours_m < <(measure "$tool" "$work/photo.jpg" "$work/ours.jpg" 1080)
read -r vips_t vips_m < <(measure vipsthumbnail "$work/photo.jpg" --size 1080x -o "$work/vips.jpg[Q=80]")

report_head 20 tool
report_row 20 graphics_thumbnail "$ours_t" "$ours_m"
report_row 20 vipsthumbnail "$vips_t" "$vips_m"
