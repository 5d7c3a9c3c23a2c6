#!/usr/bin/env bash
# The grid's first screen over 30 12-megapixel HEIC photos without a thumbnail item (as
# converters write them; each one is decoded whole) against vipsthumbnail making the same
# thumbnails one file after another (x 174, the height the grid asks for): median wall time and
# peak resident memory of each whole command, run in turn, and the ratios. The goal: no slower
# than vipsthumbnail, under 300 MB. OTHER, another picker_grid program (a build from before a
# change), is run in turn with them. Installs libvips-tools for this comparison only.
# Usage: bench/picker/compare_heic_vips.sh [BUILD_DIR] [RUNS] [OTHER]
# PICKER_SEEDS=DIR keeps the roll for the next run (rolls.sh).
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-3}"
other="${3:-}"

source "$root/bench/measure.sh"
source "$root/bench/picker/rolls.sh"
bench_need_runs "$runs"
need_tools vipsthumbnail:libvips-tools
tool="$(bench_tool "${1:-}" picker_grid bench/picker/picker_grid)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
seed=$(picker_roll "$tool" heic-bare)

bench_cmd ours --before 'rm -rf "$work/home"' --stdout '"assets":30,' -- \
  "$tool" "$seed" "$work/home" first
if [[ -n $other ]]; then
  bench_cmd other --before 'rm -rf "$work/home"' --stdout '"assets":30,' -- \
    "$other" "$seed" "$work/home" first
fi
bench_cmd vips --before 'rm -rf "$work/out" && mkdir -p "$work/out"' --files "$work/out" 30 -- \
  vipsthumbnail "$seed"/*.heic --size x174 -o "$work/out/%s.jpg"
bench_alternate "$runs"

report_head 16 tool
report_cmd 16 picker_grid ours
[[ -z $other ]] || report_cmd 16 "$(basename "$other")" other
report_cmd 16 vipsthumbnail vips
report_vs ours vips vipsthumbnail
[[ -z $other ]] || report_vs other vips "vipsthumbnail, $(basename "$other")"
