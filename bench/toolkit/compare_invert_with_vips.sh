#!/usr/bin/env bash
# Times Invert on a 12-megapixel photo written as PNG through toolkit-lab (a page's filterImage
# call: decode, filter, encode, write, in a whole hostapp run) beside `vips invert` writing the same
# PNG, and the same decode, filter and PNG encode without the app (coreimage_filter), run in turn,
# and prints the median wall time and peak resident memory of each, their ratios, the sizes of the
# two PNGs, and whether their pixels are identical. Installs libvips-tools for this comparison
# only. Usage: bench/toolkit/compare_invert_with_vips.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-3}"

source "$root/bench/measure.sh"
need_tools vips:libvips-tools
maker="$(bench_tool "$build" zip_tool bench/zip/zip_tool)"
lab="$(bench_tool "$build" toolkit-lab tests/editor/video/lab/toolkit-lab)"
filter="$(bench_tool "$build" coreimage_filter bench/coreimage/coreimage_filter)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/apps/omviapp/doc"
"$maker" make-image "$work/data/apps/omviapp/doc/photo.jpg"
cp "$work/data/apps/omviapp/doc/photo.jpg" "$work/photo.jpg"
cat > "$work/invert.jsonl" <<'SCRIPT'
{"exec": "ToolkitLab", "action": "filterImage", "args": ["cb1", {"src": "_doc/photo.jpg", "type": 11, "dst": "_doc/inverted.png"}]}
{"wait": "callback", "callback": "cb1", "timeout": 120}
SCRIPT

# The three in turn, run by run, so that a change in the machine's load reaches all of them.
: >"$work/ours.times"
: >"$work/vips.times"
: >"$work/filter.times"
timed() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -a -o "$work/$name.times" "$@" >/dev/null 2>&1
}
for ((r = 0; r < runs; r++)); do
  rm -f "$work/data/apps/omviapp/doc/inverted.png" "$work/vips.png" "$work/filter.png"
  timed ours "$lab" --data "$work/data" "$work/invert.jsonl"
  timed vips vips invert "$work/photo.jpg" "$work/vips.png"
  timed filter "$filter" "$work/photo.jpg" "$work/filter.png" CIColorInvert
done
median() { awk -v c="$2" '{print $c}' "$1" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
read -r ours_t ours_m <<<"$(median "$work/ours.times" 1) $(median "$work/ours.times" 2)"
read -r vips_t vips_m <<<"$(median "$work/vips.times" 1) $(median "$work/vips.times" 2)"
read -r filter_t filter_m <<<"$(median "$work/filter.times" 1) $(median "$work/filter.times" 2)"

report_head 24 tool
report_row 24 "toolkit-lab Invert" "$ours_t" "$ours_m"
report_row 24 "vips invert" "$vips_t" "$vips_m"
report_row 24 "coreimage_filter" "$filter_t" "$filter_m"
report_ratio "$ours_t" "$ours_m" "$vips_t" "$vips_m" vips
report_ratio "$filter_t" "$filter_m" "$vips_t" "$vips_m" "vips (coreimage_filter)"
ours="$work/data/apps/omviapp/doc/inverted.png"
echo "PNG bytes: ours $(stat -c %s "$ours"), vips $(stat -c %s "$work/vips.png")"
echo "bands: ours $(vipsheader -f bands "$ours"), vips $(vipsheader -f bands "$work/vips.png")"
vips rawsave "$ours" "$work/ours.raw"
vips rawsave "$work/vips.png" "$work/vips.raw"
if cmp -s "$work/ours.raw" "$work/vips.raw"; then echo "pixels: identical"; else
  echo "pixels: DIFFERENT"; fi
