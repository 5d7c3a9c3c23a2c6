#!/usr/bin/env bash
# Times "show a very wide, a very tall and a 100-megapixel picture (JPEG) in a 375 x 250 view on
# a 3x screen" through the tiled large-image context and through the plain one (tiled_show), the
# two interleaved run by run, and prints the median wall time and peak resident memory of each
# with their ratio, and what the tiled layer keeps.
# Usage: bench/toolkit/compare_tiled.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-5}"

source "$root/bench/measure.sh"
tool="$(bench_tool "$build" tiled_show bench/toolkit/tiled_show)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for size in "20000 400" "400 20000" "20000 5000"; do
  read -r w h <<<"$size"
  "$tool" make "$work/$w-$h.jpg" "$w" "$h"
  "$tool" show tiled "$work/$w-$h.jpg"
  # Interleaved: one run of each in turn, so both see the same load.
  tt=() tm=() pt=() pm=()
  for ((i = 0; i < runs; i++)); do
    read -r t m < <(/usr/bin/time -f "%e %M" "$tool" show tiled "$work/$w-$h.jpg" 2>&1 >/dev/null | tail -1)
    tt+=("$t") tm+=("$m")
    read -r t m < <(/usr/bin/time -f "%e %M" "$tool" show plain "$work/$w-$h.jpg" 2>&1 >/dev/null | tail -1)
    pt+=("$t") pm+=("$m")
  done
  median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
  echo "${w} x ${h}, median of $runs:"
  report_head 8 path
  report_row 8 tiled "$(median "${tt[@]}")" "$(median "${tm[@]}")"
  report_row 8 plain "$(median "${pt[@]}")" "$(median "${pm[@]}")"
  report_ratio "$(median "${tt[@]}")" "$(median "${tm[@]}")" "$(median "${pt[@]}")" "$(median "${pm[@]}")" plain
done
