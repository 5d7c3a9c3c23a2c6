#!/usr/bin/env bash
# Times "read a 12-megapixel JPEG, decode it, encode it again as JPEG at quality 80, write it" done
# by a bitmap's load and save (nativeobj_bitmap) and by `djpeg | cjpeg -quality 80`
# (libjpeg-turbo-progs) on the same input, and prints the median wall time and peak resident
# memory of each and the ratios of the times (the pipe, and the two tools one after the other).
# Usage: bench/nativeobj/compare_djpeg_cjpeg.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-7}"

if ! command -v cjpeg >/dev/null; then
  echo "installing libjpeg-turbo-progs for the comparison" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends libjpeg-turbo-progs >/dev/null
fi
if [[ ! -x "$build/bench/nativeobj/nativeobj_bitmap" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMVI_BUILD_BENCH=ON \
    -DOMVI_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target nativeobj_bitmap -j2 >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/nativeobj/nativeobj_bitmap" --make-input "$work/photo.jpg"

source "$root/bench/measure.sh"

read -r ours_t ours_m < <(measure "$build/bench/nativeobj/nativeobj_bitmap" "$work/photo.jpg" "$work/ours.jpg" 80)
read -r tool_t tool_m < <(measure sh -c "djpeg '$work/photo.jpg' | cjpeg -quality 80 > '$work/tools.jpg'")
# The pipe overlaps decoding and encoding in two processes; one after the other is the same work
# as a bitmap's load and later save.
read -r seq_t seq_m < <(measure sh -c "djpeg '$work/photo.jpg' > '$work/photo.ppm' && cjpeg -quality 80 '$work/photo.ppm' > '$work/tools.jpg'")

printf '%-22s %10s %14s\n' "command" "time (s)" "peak RSS (MB)"
printf '%-22s %10s %14s\n' "nativeobj_bitmap" "$ours_t" "$(awk -v k="$ours_m" 'BEGIN{printf "%.1f", k/1024}')"
printf '%-22s %10s %14s\n' "djpeg | cjpeg" "$tool_t" "$(awk -v k="$tool_m" 'BEGIN{printf "%.1f", k/1024}')"
printf '%-22s %10s %14s\n' "djpeg; cjpeg" "$seq_t" "$(awk -v k="$seq_m" 'BEGIN{printf "%.1f", k/1024}')"
awk -v a="$ours_t" -v b="$tool_t" 'BEGIN{ if (b > 0) printf "time ratio (ours / djpeg | cjpeg): %.2f\n", a / b }'
awk -v a="$ours_t" -v b="$seq_t" 'BEGIN{ if (b > 0) printf "time ratio (ours / djpeg; cjpeg): %.2f\n", a / b }'
