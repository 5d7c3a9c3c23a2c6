#!/usr/bin/env bash
# Pictures made to hurt, through the page's image jobs, printing the median wall time and peak
# resident memory of each over RUNS runs:
#   progressive 24000 x 24000 (a few MB) to 1000 wide   zip_tool image (refused as too large)
#   progressive 12000 x 9000 (108 MP) to 1000 wide      zip_tool image
#   a 400 MB PNG's size, from its header                zip_tool info
#   the same from the whole file in memory              zip_tool info-whole
#   the 400 MB PNG to 1000 wide                         zip_tool image
# Usage: bench/zip/compare_hostile_images.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-5}"

source "$root/bench/measure.sh"
tool="$(bench_tool "$build" zip_tool bench/zip/zip_tool)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" make-progressive "$work/bomb.jpg" 24000 24000
"$tool" make-progressive "$work/p108.jpg" 12000 9000
"$tool" make-stored-png "$work/large.png" 10000 13400
ls -l "$work" >&2

report() { report_row 44 "$@"; }

report_head 44 job
# The refusal is the expected answer (the tool says "compressImage answered -4").
read -r t m < <(measure "$tool" image "$work/bomb.jpg" "$work/o1.jpg" 1000 80)
report "progressive 24000^2 -> refused" "$t" "$m"
read -r t m < <(measure "$tool" image "$work/p108.jpg" "$work/o2.jpg" 1000 80)
report "progressive 108 MP -> 1000" "$t" "$m"
read -r t m < <(measure "$tool" info "$work/large.png")
report "400 MB PNG: info (header)" "$t" "$m"
read -r t m < <(measure "$tool" info-whole "$work/large.png")
report "400 MB PNG: info (whole file)" "$t" "$m"
read -r t m < <(measure "$tool" image "$work/large.png" "$work/o3.jpg" 1000 80)
report "400 MB PNG -> 1000" "$t" "$m"
