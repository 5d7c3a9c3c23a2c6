#!/usr/bin/env bash
# Times "read a 12-megapixel JPEG, decode it, encode it again as JPEG at quality 80, write it" done
# by a bitmap's load and save (nativeobj_bitmap, and the same through a page script in hostapp)
# and by `djpeg | cjpeg -quality 80` (libjpeg-turbo-progs) on the same input, and prints the median
# wall time and peak resident memory of each with the ratios. The pipe overlaps decoding and
# encoding in two processes; the two tools one after the other ("djpeg; cjpeg") do the same work
# as a load and a later save. Two inputs: the test photo as our encoder writes it (a restart
# marker every MCU row, as many cameras also write), which decodes in bands on several cores, and
# the same re-encoded by cjpeg without restart markers, which decodes in one pass. Encoding runs
# in bands for both. The fixed start-up cost of each of our programs is timed on its own (no
# arguments; an empty page script).
# Usage: bench/nativeobj/compare_djpeg_cjpeg.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-7}"

source "$root/bench/measure.sh"
need_tools djpeg:libjpeg-turbo-progs cjpeg:libjpeg-turbo-progs
tool="$(bench_tool "$build" nativeobj_bitmap bench/nativeobj/nativeobj_bitmap)"
hostapp="$(bench_tool "$build" hostapp app/hostapp)"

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

report_head 34 command
read -r t m < <(measure "$tool")
report_row 34 "nativeobj_bitmap start-up" "$t" "$m"
read -r t m < <(measure "$hostapp" --data "$work/data" "$work/empty.jsonl")
report_row 34 "hostapp start-up" "$t" "$m"
for input in restarts plain; do
  in="$doc/$input.jpg"
  page_script "$input" >"$work/$input.jsonl"
  if ! "$hostapp" --data "$work/data" "$work/$input.jsonl" 2>/dev/null |
    grep -q '"callback":"saved","result":{"status":1'; then
    echo "the page script did not save $input.jpg" >&2
    exit 1
  fi
  read -r ours_t ours_m < <(measure "$tool" "$in" "$work/ours.jpg" 80)
  read -r page_t page_m < <(measure "$hostapp" --data "$work/data" "$work/$input.jsonl")
  read -r pipe_t pipe_m < <(measure sh -c "djpeg '$in' | cjpeg -quality 80 > '$work/pipe.jpg'")
  read -r seq_t seq_m < <(measure sh -c "djpeg '$in' > '$work/photo.ppm' && cjpeg -quality 80 '$work/photo.ppm' > '$work/seq.jpg'")
  echo "== $input.jpg"
  report_row 34 nativeobj_bitmap "$ours_t" "$ours_m"
  report_row 34 "hostapp page script" "$page_t" "$page_m"
  report_row 34 "djpeg | cjpeg" "$pipe_t" "$pipe_m"
  report_row 34 "djpeg; cjpeg" "$seq_t" "$seq_m"
  report_ratio "$ours_t" "$ours_m" "$pipe_t" "$pipe_m" "djpeg | cjpeg"
  report_ratio "$ours_t" "$ours_m" "$seq_t" "$seq_m" "djpeg; cjpeg"
done
