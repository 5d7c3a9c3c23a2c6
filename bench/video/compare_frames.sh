#!/usr/bin/env bash
# Times the trimmer's 15 frames along a 60 s 1080p30 clip at 142 × 80 through the asynchronous
# image generator (trimmer_frames, exact frames and default tolerances), beside ffmpeg taking the
# same 15 stills one command each (-ss T -i clip -frames:v 1 -vf scale=142:80), run in turn, and
# prints the median wall time and peak memory of each and their ratios.
# Usage: bench/video/compare_frames.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-5}"
source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools ffmpeg:ffmpeg
tool=$(bench_tool "${1:-}" trimmer_frames bench/video/trimmer_frames)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# As a phone records it: H.264 1080p30, a key frame every 2 s, AAC sound.
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
  -t 60 -c:v libx264 -preset veryfast -g 60 -b:v 10M -pix_fmt yuv420p -c:a aac -b:a 128k "$work/in.mp4"

# The trimmer's times: the duration's value ÷ 15 (integer division) in its timescale.
read -r value scale < <(ffprobe -v error -select_streams v:0 -show_entries stream=duration_ts,time_base \
  -of default=nw=1 "$work/in.mp4" | awk -F= '$1 == "duration_ts" {v = $2} $1 == "time_base" {split($2, t, "/"); s = t[2]}
  END {print v, s}')
cat >"$work/ffmpeg.sh" <<SCRIPT
for i in \$(seq 0 14); do
  t=\$(awk -v i=\$i -v v=$value -v s=$scale 'BEGIN{printf "%.6f", int(v / 15) * i / s}')
  ffmpeg -nostdin -v error -y -ss "\$t" -i "$work/in.mp4" -frames:v 1 -vf scale=142:80 "$work/ffmpeg/\$i.png" || exit 1
done
SCRIPT

# Each run writes 15 stills of 142 x 80 into a folder of its own.
fresh() { rm -rf "$1" && mkdir "$1"; }
frames() { for i in $(seq 0 14); do bench_check_image "$1/$i.png" 142x80 || return 1; done; }
bench_cmd exact --before 'fresh "$work/ours"' --check 'frames "$work/ours"' -- \
  "$tool" "$work/in.mp4" "$work/ours" zero
bench_cmd loose --before 'fresh "$work/ours-default"' --check 'frames "$work/ours-default"' -- \
  "$tool" "$work/in.mp4" "$work/ours-default" default
bench_cmd ffmpeg --before 'fresh "$work/ffmpeg"' --check 'frames "$work/ffmpeg"' -- \
  bash "$work/ffmpeg.sh"
bench_alternate "$runs"

report_head 22 "15 frames at 142x80"
report_cmd 22 "ours (exact)" exact
report_cmd 22 "ours (default tol.)" loose
report_cmd 22 "ffmpeg (15 commands)" ffmpeg
report_vs exact ffmpeg "ffmpeg, exact"
report_vs loose ffmpeg "ffmpeg, default tolerance"
