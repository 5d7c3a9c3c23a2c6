#!/usr/bin/env bash
# Times "350-pixel thumbnails of fifty 12-megapixel JPEGs, written as JPEG" done through the photo
# library's image requests (photos_thumbnails) and by vipsthumbnail on the same files, and prints
# the median wall time and peak resident memory of each and the ratio. The library is seeded from
# the files before the timing. Installs libvips-tools for this comparison only.
# Usage: bench/photos/compare_vipsthumbnail.sh [BUILD_DIR] [RUNS] [COUNT]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-5}"
count="${3:-50}"

source "$root/bench/measure.sh"
need_tools vipsthumbnail:libvips-tools
tool="$(bench_tool "$build" photos_thumbnails bench/photos/photos_thumbnails)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --make-input "$work/photos" "$count"
"$tool" --seed "$work/photos" "$work/home"

before='rm -rf "$work/out" && mkdir -p "$work/out"'

read -r ours_t ours_m < <(measure "$tool" "$work/home" "$work/out" 350)
[[ $(ls "$work/out" | wc -l) -eq "$count" ]] || { echo "photos_thumbnails wrote too few" >&2; exit 1; }
read -r vips_t vips_m < <(measure vipsthumbnail "$work"/photos/*.jpg --size 350 -o "$work/out/%s.jpg[Q=75]")

report_head 20 tool
report_row 20 photos_thumbnails "$ours_t" "$ours_m"
report_row 20 vipsthumbnail "$vips_t" "$vips_m"
report_ratio "$ours_t" "$ours_m" "$vips_t" "$vips_m" vips
