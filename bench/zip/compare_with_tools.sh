#!/usr/bin/env bash
# Times the zip feature's jobs beside the standard tools on the same inputs, run in turn, and
# prints the median wall time and peak resident memory of each over RUNS runs:
#   zip a 200 MB tree          zip_tool zip      vs  Info-ZIP  zip -r -6
#   unzip that archive         zip_tool unzip    vs  Info-ZIP  unzip
#   12 MP JPEG to 1080 wide    zip_tool image    vs  vipsthumbnail (quality 80 both)
#   720p clip to 360p H.264    zip_tool video    vs  ffmpeg, same encoder settings (x264 veryfast,
#                              1.5 Mbit/s, 30 fps, AAC 128 kbit/s stereo, index at the front)
# Installs zip, unzip, ffmpeg and libvips-tools for this comparison only.
# Usage: bench/zip/compare_with_tools.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-5}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools zip:zip unzip:unzip ffmpeg:ffmpeg vipsthumbnail:libvips-tools
tool="$(bench_tool "${1:-}" zip_tool bench/zip/zip_tool)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" make-tree "$work/tree" 200
"$tool" make-image "$work/photo.jpg"
"$tool" make-video "$work/clip.mp4" 1280 720 30 10

report() { report_cmd 34 "$@"; }
report_head 34 job

bench_cmd ours --zip "$work/ours.zip" -- "$tool" zip "$work/tree" "$work/ours.zip"
bench_cmd zip --zip "$work/infozip.zip" -- sh -c "cd '$work/tree' && zip -q -r -6 '$work/infozip.zip' ."
bench_alternate "$runs"
report "zip 200 MB: zip_tool" ours
report "zip 200 MB: zip -r -6" zip

# Both unzip our archive, each into a folder of its own that must equal the tree.
bench_cmd ours --before 'rm -rf "$work/out"' --check 'diff -rq "$work/tree" "$work/out"' -- \
  "$tool" unzip "$work/ours.zip" "$work/out"
bench_cmd unzip --before 'rm -rf "$work/out-unzip"' --check 'diff -rq "$work/tree" "$work/out-unzip"' \
  -- unzip -q "$work/ours.zip" -d "$work/out-unzip"
bench_alternate "$runs"
report "unzip 200 MB: zip_tool" ours
report "unzip 200 MB: unzip" unzip

bench_cmd ours --image "$work/ours.jpg" 1080x810 -- "$tool" image "$work/photo.jpg" "$work/ours.jpg" 1080 80
bench_cmd vips --image "$work/vips.jpg" 1080x810 -- \
  vipsthumbnail "$work/photo.jpg" --size 1080x -o "$work/vips.jpg[Q=80]"
bench_alternate "$runs"
report "image 12 MP -> 1080: zip_tool" ours
report "image 12 MP -> 1080: vipsthumbnail" vips

bench_cmd ours --media "$work/ours.mp4" 10 -- \
  "$tool" video "$work/clip.mp4" "$work/ours.mp4" 640 360 30 1500000
bench_cmd ffmpeg --media "$work/ffmpeg.mp4" 10 -- \
  ffmpeg -nostdin -v error -y -i "$work/clip.mp4" -vf scale=640:360,setsar=1 -r 30 \
  -c:v libx264 -preset veryfast -b:v 1500000 -c:a aac -b:a 128k -ac 2 -movflags +faststart \
  "$work/ffmpeg.mp4"
bench_alternate "$runs"
report "video 720p -> 360p: zip_tool" ours
report "video 720p -> 360p: ffmpeg" ffmpeg
