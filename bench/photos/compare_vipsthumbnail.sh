#!/usr/bin/env bash
# Times "350-pixel thumbnails of fifty 12-megapixel JPEGs, written as JPEG" done through the photo
# library's image requests (photos_thumbnails) and by vipsthumbnail on the same files, run in turn,
# and prints the median wall time and peak resident memory of each and the ratio. The library is
# seeded from the files before the timing. Installs libvips-tools for this comparison only.
# Usage: bench/photos/compare_vipsthumbnail.sh [BUILD_DIR] [RUNS] [COUNT]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-5}"
count="${3:-50}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools vipsthumbnail:libvips-tools
tool="$(bench_tool "${1:-}" photos_thumbnails bench/photos/photos_thumbnails)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --make-input "$work/photos" "$count"
"$tool" --seed "$work/photos" "$work/home"

bench_cmd ours --before 'rm -rf "$work/ours" && mkdir "$work/ours"' --files "$work/ours" "$count" \
  -- "$tool" "$work/home" "$work/ours" 350
bench_cmd vips --before 'rm -rf "$work/vips" && mkdir "$work/vips"' --files "$work/vips" "$count" \
  -- vipsthumbnail "$work"/photos/*.jpg --size 350 -o "$work/vips/%s.jpg[Q=75]"
bench_alternate "$runs"

report_head 20 tool
report_cmd 20 photos_thumbnails ours
report_cmd 20 vipsthumbnail vips
report_vs ours vips vips
