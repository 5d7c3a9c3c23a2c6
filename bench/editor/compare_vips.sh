#!/usr/bin/env bash
# Times "make the mosaic, blur and smear patterns of a 12-megapixel JPEG for a 375 x 500-point
# canvas" done by our splash_patterns (the brushes' own loaders, patterns kept in memory as the
# editor keeps them) and by the vips commands doing the same (thumbnail to the canvas size,
# gaussblur of radius 5, a 15-fold shrink and zoom; results in its uncompressed .v files), run in
# turn, and prints the median wall time and peak resident memory of each and the ratios. Both read
# the photo at a reduced scale; the last row is ours from the whole decoded photo, as an editor
# handed a full-size picture works. Installs libvips-tools for the comparison only.
# Usage: bench/editor/compare_vips.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-5}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools vips:libvips-tools
tool="$(bench_tool "${1:-}" splash_patterns bench/editor/splash_patterns)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --make-input "$work/photo.jpg"
mkdir "$work/ours" "$work/vips"

vips_patterns() {
  local out="$work/vips"
  vips thumbnail "$work/photo.jpg" "$out/smear.v" 375 --height 500 &&
    vips gaussblur "$out/smear.v" "$out/blur.v" 5 &&
    vips shrink "$out/smear.v" "$out/cells.v" 15 15 &&
    vips zoom "$out/cells.v" "$out/mosaic.v" 15 15
}
export work
export -f vips_patterns

# Both make three patterns of the canvas size.
"$tool" "$work/photo.jpg" --out "$work/ours"
vips_patterns
for name in smear blur mosaic; do
  printf '%s: ours %s, vips %sx%s\n' "$name" \
    "$(file -b "$work/ours/$name.png" | cut -d, -f2 | tr -d ' ')" \
    "$(vipsheader -f width "$work/vips/$name.v")" "$(vipsheader -f height "$work/vips/$name.v")"
done

# Ours keeps its patterns in memory and answers 1 when one is missing.
bench_cmd ours -- "$tool" "$work/photo.jpg"
bench_cmd vips --image "$work/vips/smear.v" 375x500 --image "$work/vips/blur.v" 375x500 \
  --image "$work/vips/mosaic.v" 375x495 -- bash -c vips_patterns
bench_cmd full -- "$tool" "$work/photo.jpg" --full
bench_alternate "$runs"

report_head 28 "splash patterns"
report_cmd 28 splash_patterns ours
report_cmd 28 "vips (4 commands)" vips
report_cmd 28 "splash_patterns --full" full
report_vs ours vips vips
