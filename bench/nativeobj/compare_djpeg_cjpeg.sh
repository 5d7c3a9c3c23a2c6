#!/usr/bin/env bash
# Times "read a 12-megapixel JPEG, decode it, encode it again as JPEG at quality 80, write it" done
# by a bitmap's load and save (nativeobj_bitmap, and the same through a page script in hostapp)
# and by `djpeg | cjpeg -quality 80` (libjpeg-turbo-progs) on the same input, run in turn, and
# prints the median wall time and peak resident memory of each with the ratios. The pipe overlaps
# decoding and encoding in two processes; the two tools one after the other ("djpeg; cjpeg") do
# the same work as a load and a later save. Two inputs: the test photo as our encoder writes it (a restart
# marker every MCU row, as many cameras also write), which decodes in bands on several cores, and
# the same re-encoded by cjpeg without restart markers, which decodes in one pass. Encoding runs
# in bands for both. The fixed start-up cost of each of our programs is timed on its own (no
# arguments; an empty page script).
# Usage: bench/nativeobj/compare_djpeg_cjpeg.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-7}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools djpeg:libjpeg-turbo-progs cjpeg:libjpeg-turbo-progs
tool="$(bench_tool "${1:-}" nativeobj_bitmap bench/nativeobj/nativeobj_bitmap)"
hostapp="$(bench_tool "${1:-}" hostapp app/hostapp)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The page's "_doc/" folder inside hostapp's data folder.
doc="$work/data/apps/omviapp/doc"
mkdir -p "$doc"
"$tool" --make-input "$doc/restarts.jpg"
djpeg "$doc/restarts.jpg" | cjpeg -quality 90 >"$doc/plain.jpg"

# Bitmap, load and save, each awaited, as a page does.
page_script() {
  printf '{"exec":"NativeObj","action":"Bitmap","args":["b1"]}\n'
  printf '{"exec":"NativeObj","action":"load","args":["b1","_doc/%s.jpg","loaded"]}\n' "$1"
  printf '{"wait":"callback","callback":"loaded"}\n'
  printf '{"exec":"NativeObj","action":"save","args":["b1","_doc/out.jpg",{"quality":80,"overwrite":true},"saved"]}\n'
  printf '{"wait":"callback","callback":"saved"}\n'
}
: >"$work/empty.jsonl"

# Without arguments ours answers its usage (2).
bench_cmd tool --status 2 -- "$tool"
bench_cmd hostapp -- "$hostapp" --data "$work/data" "$work/empty.jsonl"
bench_alternate "$runs"
report_head 34 command
report_cmd 34 "nativeobj_bitmap start-up" tool
report_cmd 34 "hostapp start-up" hostapp
for input in restarts plain; do
  in="$doc/$input.jpg"
  page_script "$input" >"$work/$input.jsonl"
  bench_cmd ours --image "$work/ours.jpg" 4000x3000 -- "$tool" "$in" "$work/ours.jpg" 80
  bench_cmd page --stdout '"callback":"saved","result":\{"status":1' --image "$doc/out.jpg" 4000x3000 \
    -- "$hostapp" --data "$work/data" "$work/$input.jsonl"
  bench_cmd pipe --image "$work/pipe.jpg" 4000x3000 -- \
    sh -c "djpeg '$in' | cjpeg -quality 80 > '$work/pipe.jpg'"
  bench_cmd seq --image "$work/seq.jpg" 4000x3000 -- \
    sh -c "djpeg '$in' > '$work/photo.ppm' && cjpeg -quality 80 '$work/photo.ppm' > '$work/seq.jpg'"
  bench_alternate "$runs"
  echo "== $input.jpg"
  report_cmd 34 nativeobj_bitmap ours
  report_cmd 34 "hostapp page script" page
  report_cmd 34 "djpeg | cjpeg" pipe
  report_cmd 34 "djpeg; cjpeg" seq
  report_vs ours pipe "djpeg | cjpeg"
  report_vs ours seq "djpeg; cjpeg"
done
