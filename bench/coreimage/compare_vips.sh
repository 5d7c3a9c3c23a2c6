#!/usr/bin/env bash
# Times "decode a 12-megapixel JPEG, run one filter, encode JPEG at quality 0.9" for each of the
# twelve editor filters done by our coreimage_filter, beside the nearest vips command on the same
# input (invert; maplut with the same curve; recomb with the look's colour matrix, for the looks
# that are not curves), the two run in turn, and prints the median wall time of each and their
# ratio.
# Usage: bench/coreimage/compare_vips.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-5}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools vips:libvips-tools
tool="$(bench_tool "${1:-}" coreimage_filter bench/coreimage/coreimage_filter)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --make-input "$work/photo.jpg"

# The looks' colour matrices for vips recomb (rows r, g, b), saturation s around Rec. 709 luminance.
matrix() {
  awk -v s="$1" 'BEGIN {
    lr = 0.2126; lg = 0.7152; lb = 0.0722
    printf "3 3\n"
    printf "%f %f %f\n", (1-s)*lr + s, (1-s)*lg, (1-s)*lb
    printf "%f %f %f\n", (1-s)*lr, (1-s)*lg + s, (1-s)*lb
    printf "%f %f %f\n", (1-s)*lr, (1-s)*lg, (1-s)*lb + s }' > "$work/m.mat"
}

printf '%-26s %10s %10s %8s  %s\n' "filter" "ours (s)" "vips (s)" "ratio" "vips command"
row() {
  local filter="$1" ours vips
  shift
  bench_cmd ours --image "$work/ours.jpg" 4000x3000 -- "$tool" "$work/photo.jpg" "$work/ours.jpg" "$filter"
  bench_cmd vips --image "$work/vips.jpg" 4000x3000 -- "$@"
  bench_alternate "$runs" 1
  read -r ours _ <<<"$(bench_median ours)"
  read -r vips _ <<<"$(bench_median vips)"
  printf '%-26s %10s %10s %8s  %s\n' "$filter" "$ours" "$vips" \
    "$(awk -v a="$ours" -v b="$vips" 'BEGIN{ if (b > 0) printf "%.2f", a/b; else print "-" }')" "${*:1:2}"
}

row CIColorInvert vips invert "$work/photo.jpg" "$work/vips.jpg[Q=90]"
for curve in CILinearToSRGBToneCurve CISRGBToneCurveToLinear; do
  "$tool" --lut "$curve" "$work/$curve-rgba.png"
  vips extract_band "$work/$curve-rgba.png" "$work/$curve.png" 0
  row "$curve" vips maplut "$work/photo.jpg" "$work/vips.jpg[Q=90]" "$work/$curve.png"
done
for look in Chrome:1.25 Fade:0.75 Instant:0.9 Mono:0 Noir:0 Process:0.9 Tonal:0 Transfer:1.1; do
  matrix "${look#*:}"
  row "CIPhotoEffect${look%%:*}" vips recomb "$work/photo.jpg" "$work/vips.jpg[Q=90]" "$work/m.mat"
done
matrix 0
row CIColorMonochrome vips recomb "$work/photo.jpg" "$work/vips.jpg[Q=90]" "$work/m.mat"
