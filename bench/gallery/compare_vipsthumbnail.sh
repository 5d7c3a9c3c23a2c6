#!/usr/bin/env bash
# Times "fifty 12-megapixel JPEGs picked without full size and exported" through the gallery's
# export chain (gallery_export) and a sequential vipsthumbnail loop bringing each to 1440 x 1080 at
# quality 50, and prints the median wall time and peak resident memory of each and the ratio.
# Installs libvips-tools for this comparison only.
# Usage: bench/gallery/compare_vipsthumbnail.sh [BUILD_DIR] [RUNS] [COUNT]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-5}"
count="${3:-50}"

source "$root/bench/measure.sh"
need_tools vipsthumbnail:libvips-tools
tool="$(bench_tool "$build" gallery_export bench/gallery/gallery_export)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --make-input "$work/photos" "$count"
"$tool" --seed "$work/photos" "$work/home"

# A run that exports every item answers 0; the timed runs repeat it.
"$tool" "$work/home" || { echo "gallery_export did not export every item" >&2; exit 1; }

read -r ours_t ours_m < <(measure "$tool" "$work/home")
vips_loop() {
  rm -rf "$work/vips" && mkdir -p "$work/vips"
  for f in "$work"/photos/*.jpg; do
    vipsthumbnail "$f" --size 1440x1080 -o "$work/vips/%s.jpg[Q=50]"
  done
}
export -f vips_loop
export work
read -r vips_t vips_m < <(measure bash -c vips_loop)

report_head 16 tool
report_row 16 gallery_export "$ours_t" "$ours_m"
report_row 16 vipsthumbnail "$vips_t" "$vips_m"
report_ratio "$ours_t" "$ours_m" "$vips_t" "$vips_m" vips
