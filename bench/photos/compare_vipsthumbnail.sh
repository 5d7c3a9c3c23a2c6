#!/usr/bin/env bash
# Times "350-pixel thumbnails of fifty 12-megapixel JPEGs, written as JPEG" done through the photo
# library's image requests (photos_thumbnails) and by vipsthumbnail on the same files, and prints
# the median wall time and peak resident memory of each and the ratio. The library is seeded from
# the files before the timing. Installs libvips-tools for this comparison only.
# Usage: bench/photos/compare_vipsthumbnail.sh [BUILD_DIR] [RUNS] [COUNT]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-5}"
count="${3:-50}"

if ! command -v vipsthumbnail >/dev/null; then
  echo "installing libvips-tools for the comparison" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends libvips-tools >/dev/null
fi
tool="$build/bench/photos/photos_thumbnails"
if [[ ! -x "$tool" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMVI_BUILD_BENCH=ON \
    -DOMVI_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target photos_thumbnails -j4 >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --make-input "$work/photos" "$count"
"$tool" --seed "$work/photos" "$work/home"

source "$root/bench/measure.sh"
before='rm -rf "$work/out" && mkdir -p "$work/out"'

read -r ours_t ours_m < <(measure "$tool" "$work/home" "$work/out" 350)
[[ $(ls "$work/out" | wc -l) -eq "$count" ]] || { echo "photos_thumbnails wrote too few" >&2; exit 1; }
read -r vips_t vips_m < <(measure vipsthumbnail "$work"/photos/*.jpg --size 350 -o "$work/out/%s.jpg[Q=75]")

printf '%-20s %10s %14s\n' "tool" "time (s)" "peak RSS (MB)"
printf '%-20s %10s %14s\n' "photos_thumbnails" "$ours_t" "$(awk -v k="$ours_m" 'BEGIN{printf "%.1f", k/1024}')"
printf '%-20s %10s %14s\n' "vipsthumbnail" "$vips_t" "$(awk -v k="$vips_m" 'BEGIN{printf "%.1f", k/1024}')"
awk -v a="$ours_t" -v b="$vips_t" 'BEGIN{ if (b > 0) printf "time ratio (ours / vips): %.2f\n", a / b }'
