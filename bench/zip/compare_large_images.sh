#!/usr/bin/env bash
# Times the page's image compression on pictures beyond the decode limits beside vipsthumbnail,
# and the cost of colour management, printing the median wall time and peak resident memory of
# each over RUNS runs:
#   108 MP JPEG (12000 x 9000) to 1000 wide   zip_tool image  vs  vipsthumbnail (quality 80 both)
#   36000 x 2000 panorama to 1000 wide        zip_tool image  vs  vipsthumbnail
#   12 MP JPEG to 1080 wide, untagged         zip_tool image
#   the same tagged Adobe RGB (converted)     zip_tool image
# Installs libvips-tools for this comparison only.
# Usage: bench/zip/compare_large_images.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-5}"

source "$root/bench/measure.sh"
need_tools vipsthumbnail:libvips-tools
tool="$(bench_tool "$build" zip_tool bench/zip/zip_tool)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" make-large-image "$work/big.jpg" 12000 9000
"$tool" make-large-image "$work/pano.jpg" 36000 2000
"$tool" make-large-image "$work/photo.jpg" 4000 3000
"$tool" make-large-image "$work/adobe.jpg" 4000 3000 adobe

report() { report_row 40 "$@"; }

report_head 40 job
read -r t m < <(measure "$tool" image "$work/big.jpg" "$work/o1.jpg" 1000 80)
report "108 MP -> 1000: zip_tool" "$t" "$m"
read -r t m < <(measure vipsthumbnail "$work/big.jpg" --size 1000x -o "$work/v1.jpg[Q=80]")
report "108 MP -> 1000: vipsthumbnail" "$t" "$m"
read -r t m < <(measure "$tool" image "$work/pano.jpg" "$work/o2.jpg" 1000 80)
report "36000 x 2000 -> 1000: zip_tool" "$t" "$m"
read -r t m < <(measure vipsthumbnail "$work/pano.jpg" --size 1000x -o "$work/v2.jpg[Q=80]")
report "36000 x 2000 -> 1000: vipsthumbnail" "$t" "$m"
read -r t m < <(measure "$tool" image "$work/photo.jpg" "$work/o3.jpg" 1080 80)
report "12 MP -> 1080, untagged: zip_tool" "$t" "$m"
read -r t m < <(measure "$tool" image "$work/adobe.jpg" "$work/o4.jpg" 1080 80)
report "12 MP -> 1080, Adobe RGB: zip_tool" "$t" "$m"
