#!/usr/bin/env bash
# Times the page's image compression on pictures beyond the decode limits beside vipsthumbnail,
# and the cost of colour management, run in turn, printing the median wall time and peak resident
# memory of each over RUNS runs:
#   108 MP JPEG (12000 x 9000) to 1000 wide   zip_tool image  vs  vipsthumbnail (quality 80 both)
#   36000 x 2000 panorama to 1000 wide        zip_tool image  vs  vipsthumbnail
#   12 MP JPEG to 1080 wide, untagged         zip_tool image
#   the same tagged Adobe RGB (converted)     zip_tool image
# Installs libvips-tools for this comparison only.
# Usage: bench/zip/compare_large_images.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-5}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools vipsthumbnail:libvips-tools
tool="$(bench_tool "${1:-}" zip_tool bench/zip/zip_tool)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" make-large-image "$work/big.jpg" 12000 9000
"$tool" make-large-image "$work/pano.jpg" 36000 2000
"$tool" make-large-image "$work/photo.jpg" 4000 3000
"$tool" make-large-image "$work/adobe.jpg" 4000 3000 adobe

bench_cmd big --image "$work/o1.jpg" 1000x750 -- "$tool" image "$work/big.jpg" "$work/o1.jpg" 1000 80
bench_cmd big-vips --image "$work/v1.jpg" 1000x750 -- \
  vipsthumbnail "$work/big.jpg" --size 1000x -o "$work/v1.jpg[Q=80]"
bench_cmd pano --image "$work/o2.jpg" 1000x56 -- "$tool" image "$work/pano.jpg" "$work/o2.jpg" 1000 80
bench_cmd pano-vips --image "$work/v2.jpg" 1000x56 -- \
  vipsthumbnail "$work/pano.jpg" --size 1000x -o "$work/v2.jpg[Q=80]"
bench_cmd photo --image "$work/o3.jpg" 1080x810 -- \
  "$tool" image "$work/photo.jpg" "$work/o3.jpg" 1080 80
bench_cmd adobe --image "$work/o4.jpg" 1080x810 -- \
  "$tool" image "$work/adobe.jpg" "$work/o4.jpg" 1080 80
bench_alternate "$runs"

report_head 40 job
report_cmd 40 "108 MP -> 1000: zip_tool" big
report_cmd 40 "108 MP -> 1000: vipsthumbnail" big-vips
report_cmd 40 "36000 x 2000 -> 1000: zip_tool" pano
report_cmd 40 "36000 x 2000 -> 1000: vipsthumbnail" pano-vips
report_cmd 40 "12 MP -> 1080, untagged: zip_tool" photo
report_cmd 40 "12 MP -> 1080, Adobe RGB: zip_tool" adobe
