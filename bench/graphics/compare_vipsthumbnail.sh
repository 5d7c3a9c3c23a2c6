#!/usr/bin/env bash
# Times "decode a 12-megapixel JPEG, downscale to 1080 pixels wide, encode JPEG at quality 0.8"
# done by our graphics_thumbnail and by vipsthumbnail on the same input, and prints the median
# wall time and peak resident memory of each. Installs libvips-tools for this comparison only.
# Usage: bench/graphics/compare_vipsthumbnail.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/h-graphics-rel}"
runs="${2:-7}"

if ! command -v vipsthumbnail >/dev/null; then
  echo "installing libvips-tools for the comparison" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends libvips-tools >/dev/null
fi
if [[ ! -x "$build/bench/graphics/graphics_thumbnail" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMVI_BUILD_BENCH=ON \
    -DOMVI_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target graphics_thumbnail -j4 >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/graphics/graphics_thumbnail" --make-input "$work/photo.jpg"

source "$root/bench/measure.sh"

read -r ours_t ours_m < <(measure "$build/bench/graphics/graphics_thumbnail" "$work/photo.jpg" "$work/ours.jpg" 1080)
read -r vips_t vips_m < <(measure vipsthumbnail "$work/photo.jpg" --size 1080x -o "$work/vips.jpg[Q=80]")

printf '%-20s %10s %14s\n' "tool" "time (s)" "peak RSS (MB)"
printf '%-20s %10s %14s\n' "graphics_thumbnail" "$ours_t" "$(awk -v k="$ours_m" 'BEGIN{printf "%.1f", k/1024}')"
printf '%-20s %10s %14s\n' "vipsthumbnail" "$vips_t" "$(awk -v k="$vips_m" 'BEGIN{printf "%.1f", k/1024}')"
