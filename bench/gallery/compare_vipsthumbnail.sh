#!/usr/bin/env bash
# Times "fifty 12-megapixel JPEGs picked without full size and exported" through the gallery's
# export chain (gallery_export) and a sequential vipsthumbnail loop bringing each to 1440 x 1080 at
# quality 50, run in turn, and prints the median wall time and peak resident memory of each and
# the ratio. Installs libvips-tools for this comparison only.
# Usage: bench/gallery/compare_vipsthumbnail.sh [BUILD_DIR] [RUNS] [COUNT]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-5}"
count="${3:-50}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools vipsthumbnail:libvips-tools
tool="$(bench_tool "${1:-}" gallery_export bench/gallery/gallery_export)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --make-input "$work/photos" "$count"
"$tool" --seed "$work/photos" "$work/home"

vips_loop() {
  rm -rf "$work/vips" && mkdir -p "$work/vips"
  for f in "$work"/photos/*.jpg; do
    vipsthumbnail "$f" --size 1440x1080 -o "$work/vips/%s.jpg[Q=50]" || return 1
  done
}
export -f vips_loop
export work

# Ours answers 1 unless every item was exported; its files are checked too.
bench_cmd ours --files "$work/home/apps/omviapp/doc/bench" "$count" -- "$tool" "$work/home"
bench_cmd vips --files "$work/vips" "$count" -- bash -c vips_loop
bench_alternate "$runs" 1

report_head 16 tool
report_cmd 16 gallery_export ours
report_cmd 16 vipsthumbnail vips
report_vs ours vips vips
