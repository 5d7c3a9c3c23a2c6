#!/usr/bin/env bash
# The grid's first screen over 30 12-megapixel HEIC photos without a thumbnail item (as
# converters write them; each one is decoded whole) against vipsthumbnail making the same
# thumbnails one file after another (232 x 174, the size the grid asks for): median wall time and
# peak resident memory of each whole command, and the ratios. The goal: no slower than
# vipsthumbnail, under 300 MB. Installs libvips-tools for this comparison only.
# Usage: bench/picker/compare_heic_vips.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-3}"

source "$root/bench/measure.sh"
need_tools vipsthumbnail:libvips-tools
tool="$(bench_tool "$build" picker_grid bench/picker/picker_grid)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --make-seed "$work/seed" 30 heic-bare

before='rm -rf "$work/home" "$work/out" && mkdir -p "$work/out"'
read -r ours_t ours_m < <(measure "$tool" "$work/seed" "$work/home" first)
read -r vips_t vips_m < <(measure vipsthumbnail "$work"/seed/*.heic --size x174 -o "$work/out/%s.jpg")
[[ $(ls "$work/out" | wc -l) -eq 30 ]] || { echo "vipsthumbnail wrote too few" >&2; exit 1; }

report_head 16 tool
report_row 16 picker_grid "$ours_t" "$ours_m"
report_row 16 vipsthumbnail "$vips_t" "$vips_m"
report_ratio "$ours_t" "$ours_m" "$vips_t" "$vips_m" vipsthumbnail
