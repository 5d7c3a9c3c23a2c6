#!/usr/bin/env bash
# Times "read a 12-megapixel JPEG, decode it, encode it again as JPEG at quality 80, write it" done
# by a bitmap's load and save (nativeobj_bitmap) and by `djpeg | cjpeg -quality 80`
# (libjpeg-turbo-progs) on the same input, and prints the median wall time and peak resident
# memory of each with the ratios. The pipe overlaps decoding and encoding in two processes; the
# two tools one after the other ("djpeg; cjpeg") do the same work as a load and a later save.
# Usage: bench/nativeobj/compare_djpeg_cjpeg.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-7}"

source "$root/bench/measure.sh"
need_tools djpeg:libjpeg-turbo-progs cjpeg:libjpeg-turbo-progs
tool="$(bench_tool "$build" nativeobj_bitmap bench/nativeobj/nativeobj_bitmap)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --make-input "$work/photo.jpg"

read -r ours_t ours_m < <(measure "$tool" "$work/photo.jpg" "$work/ours.jpg" 80)
read -r pipe_t pipe_m < <(measure sh -c "djpeg '$work/photo.jpg' | cjpeg -quality 80 > '$work/pipe.jpg'")
read -r seq_t seq_m < <(measure sh -c "djpeg '$work/photo.jpg' > '$work/photo.ppm' && cjpeg -quality 80 '$work/photo.ppm' > '$work/seq.jpg'")

report_head 20 command
report_row 20 nativeobj_bitmap "$ours_t" "$ours_m"
report_row 20 "djpeg | cjpeg" "$pipe_t" "$pipe_m"
report_row 20 "djpeg; cjpeg" "$seq_t" "$seq_m"
report_ratio "$ours_t" "$ours_m" "$pipe_t" "$pipe_m" "djpeg | cjpeg"
report_ratio "$ours_t" "$ours_m" "$seq_t" "$seq_m" "djpeg; cjpeg"
