#!/usr/bin/env bash
# Times "show a 100-frame 480 x 480 GIF at 160 x 160, every frame decoded and redrawn once" done
# by the sticker GIF view (gif_show, on the manual clock so only the work counts) and
# `vips thumbnail "in.gif[n=-1]" 160`, which decodes and shrinks every frame too, run in turn, and
# prints the median wall time and peak resident memory of each. Installs libvips-tools for this comparison
# only. Usage: bench/toolkit/compare_gif_with_vips.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-7}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools vips:libvips-tools
tool="$(bench_tool "${1:-}" gif_show bench/toolkit/gif_show)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" make "$work/in.gif" 100 480

bench_cmd ours --stdout '^100 frames at 160 x 160$' -- "$tool" show "$work/in.gif" 160
bench_cmd vips --image "$work/out.v" 160x16000 -- vips thumbnail "$work/in.gif[n=-1]" "$work/out.v" 160
bench_alternate "$runs" 1

report_head 20 tool
report_cmd 20 gif_show ours
report_cmd 20 "vips thumbnail" vips
report_vs ours vips vips
