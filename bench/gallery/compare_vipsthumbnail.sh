#!/usr/bin/env bash
# Times "fifty 12-megapixel JPEGs picked without full size and exported" through the gallery's
# export chain (gallery_export) and a sequential vipsthumbnail loop bringing each to 1440 x 1080 at
# quality 50, and prints the median wall time and peak resident memory of each and the ratio.
# Installs libvips-tools for this comparison only.
# Usage: bench/gallery/compare_vipsthumbnail.sh [BUILD_DIR] [RUNS] [COUNT]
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
tool="$build/bench/gallery/gallery_export"
if [[ ! -x "$tool" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMVI_BUILD_BENCH=ON \
    -DOMVI_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target gallery_export -j2 >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --make-input "$work/photos" "$count"
"$tool" --seed "$work/photos" "$work/home"

# A run that exports every item answers 0; the timed runs repeat it.
"$tool" "$work/home" || { echo "gallery_export did not export every item" >&2; exit 1; }

source "$root/bench/measure.sh"
read -r ours_t ours_m < <(measure "$tool" "$work/home")
vips_loop() {
  rm -rf "$work/vips" && mkdir -p "$work/vips"
  for f in "$work"/photos/*.jpg; do
    vipsthumbnail "$f" --size 1440x1080 -o "$work/vips/%s.jpg[Q=50]"
  done
}
export -f vips_loop
export work
read -r vips_t vips_m < <(measure bash -c vips_loop)

printf '%-16s %10s %14s\n' "tool" "time (s)" "peak RSS (MB)"
printf '%-16s %10s %14s\n' "gallery_export" "$ours_t" "$(awk -v k="$ours_m" 'BEGIN{printf "%.1f", k/1024}')"
printf '%-16s %10s %14s\n' "vipsthumbnail" "$vips_t" "$(awk -v k="$vips_m" 'BEGIN{printf "%.1f", k/1024}')"
awk -v a="$ours_t" -v b="$vips_t" 'BEGIN{ if (b > 0) printf "time ratio (ours / vips): %.2f\n", a / b }'
