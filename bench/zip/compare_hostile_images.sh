#!/usr/bin/env bash
# Pictures made to hurt, through the page's image jobs, run in turn, printing the median wall time
# and peak resident memory of each over RUNS runs:
#   progressive 24000 x 24000 (a few MB) to 1000 wide   zip_tool image (refused as too large)
#   progressive 12000 x 9000 (108 MP) to 1000 wide      zip_tool image
#   a 400 MB PNG's size, from its header                zip_tool info
#   the same from the whole file in memory              zip_tool info-whole
#   the 400 MB PNG to 1000 wide                         zip_tool image
# Usage: bench/zip/compare_hostile_images.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-5}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
tool="$(bench_tool "${1:-}" zip_tool bench/zip/zip_tool)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" make-progressive "$work/bomb.jpg" 24000 24000
"$tool" make-progressive "$work/p108.jpg" 12000 9000
"$tool" make-stored-png "$work/large.png" 10000 13400
ls -l "$work" >&2

# The refusal is the expected answer: the tool says "compressImage answered -4" and writes nothing.
bench_cmd bomb --status 1 --stderr 'compressImage answered -4' --check '[[ ! -e "$work/o1.jpg" ]]' \
  -- "$tool" image "$work/bomb.jpg" "$work/o1.jpg" 1000 80
bench_cmd p108 --image "$work/o2.jpg" 1000x750 -- "$tool" image "$work/p108.jpg" "$work/o2.jpg" 1000 80
bench_cmd info --stdout '^10000 x 13400$' -- "$tool" info "$work/large.png"
bench_cmd whole --stdout '^10000 x 13400$' -- "$tool" info-whole "$work/large.png"
bench_cmd png --image "$work/o3.jpg" 1000x1340 -- "$tool" image "$work/large.png" "$work/o3.jpg" 1000 80
bench_alternate "$runs"

report_head 44 job
report_cmd 44 "progressive 24000^2 -> refused" bomb
report_cmd 44 "progressive 108 MP -> 1000" p108
report_cmd 44 "400 MB PNG: info (header)" info
report_cmd 44 "400 MB PNG: info (whole file)" whole
report_cmd 44 "400 MB PNG -> 1000" png
