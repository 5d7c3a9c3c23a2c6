#!/usr/bin/env bash
# Times Invert on a 4032x3024 camera photo written as PNG through editor-lab (a page's filterImage
# call: decode, filter, encode, write, in a whole hostapp run) beside `vips invert` writing the same
# PNG, and the same decode, filter and PNG encode without the app (coreimage_filter), run in turn,
# and prints the median wall time, CPU time and peak resident memory of each, their ratios, the
# sizes of the two PNGs, and whether their pixels are identical. Installs libvips-tools for this
# comparison only. Usage: bench/toolkit/compare_invert_with_vips.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-3}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools vips:libvips-tools
maker="$(bench_tool "${1:-}" zip_tool bench/zip/zip_tool)"
lab="$(bench_tool "${1:-}" editor-lab tests/editor/video/lab/editor-lab)"
filter="$(bench_tool "${1:-}" coreimage_filter bench/coreimage/coreimage_filter)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/apps/omviapp/doc"
"$maker" make-large-image "$work/data/apps/omviapp/doc/photo.jpg" 4032 3024
cp "$work/data/apps/omviapp/doc/photo.jpg" "$work/photo.jpg"
cat > "$work/invert.jsonl" <<'SCRIPT'
{"exec": "ToolkitLab", "action": "filterImage", "args": ["cb1", {"src": "_doc/photo.jpg", "type": 11, "dst": "_doc/inverted.png"}]}
{"wait": "callback", "callback": "cb1", "timeout": 120}
SCRIPT

# The three in turn, run by run, so that a change in the machine's load reaches all of them.
ours="$work/data/apps/omviapp/doc/inverted.png"
bench_cmd ours --stdout '"callback":"cb1","result":\{"status":1' --image "$ours" 4032x3024 -- \
  "$lab" --data "$work/data" "$work/invert.jsonl"
bench_cmd vips --image "$work/vips.png" 4032x3024 -- vips invert "$work/photo.jpg" "$work/vips.png"
bench_cmd filter --image "$work/filter.png" 4032x3024 -- \
  "$filter" "$work/photo.jpg" "$work/filter.png" CIColorInvert
bench_alternate "$runs"

report_head 24 tool
report_cmd 24 "editor-lab Invert" ours
report_cmd 24 "vips invert" vips
report_cmd 24 "coreimage_filter" filter
report_vs ours vips vips
report_vs filter vips "vips (coreimage_filter)"
read -r _ a _ <<<"$(bench_median ours)"
read -r _ b _ <<<"$(bench_median vips)"
awk -v a="$a" -v b="$b" 'BEGIN { printf "CPU time (s): ours %.2f, vips %.2f, ratio %.2f\n", a, b, a / b }'
echo "PNG bytes: ours $(stat -c %s "$ours"), vips $(stat -c %s "$work/vips.png")"
echo "bands: ours $(vipsheader -f bands "$ours"), vips $(vipsheader -f bands "$work/vips.png")"
vips rawsave "$ours" "$work/ours.raw"
vips rawsave "$work/vips.png" "$work/vips.raw"
if cmp -s "$work/ours.raw" "$work/vips.raw"; then echo "pixels: identical"; else
  echo "pixels: DIFFERENT"; fi
