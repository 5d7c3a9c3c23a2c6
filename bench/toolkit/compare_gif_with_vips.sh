#!/usr/bin/env bash
# Times "show a 100-frame 480 x 480 GIF at 160 x 160, every frame decoded and redrawn once" done
# by the sticker GIF view (gif_show, on the manual clock so only the work counts) and
# `vips thumbnail "in.gif[n=-1]" 160`, which decodes and shrinks every frame too, and prints the
# median wall time and peak resident memory of each. Installs libvips-tools for this comparison
# only. Usage: bench/toolkit/compare_gif_with_vips.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-7}"

source "$root/bench/measure.sh"
need_tools vips:libvips-tools
tool="$(bench_tool "$build" gif_show bench/toolkit/gif_show)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" make "$work/in.gif" 100 480
"$tool" show "$work/in.gif" 160 >&2

read -r ours_t ours_m < <(measure "$tool" show "$work/in.gif" 160)
read -r vips_t vips_m < <(measure vips thumbnail "$work/in.gif[n=-1]" "$work/out.v" 160)

report_head 20 tool
report_row 20 gif_show "$ours_t" "$ours_m"
report_row 20 "vips thumbnail" "$vips_t" "$vips_m"
report_ratio "$ours_t" "$ours_m" "$vips_t" "$vips_m" vips
