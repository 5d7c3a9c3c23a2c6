#!/usr/bin/env bash
# Times the zip feature's jobs beside the standard tools on the same inputs, and prints the median
# wall time and peak resident memory of each over RUNS runs:
#   zip a 200 MB tree          zip_tool zip      vs  Info-ZIP  zip -r -6
#   unzip that archive         zip_tool unzip    vs  Info-ZIP  unzip
#   12 MP JPEG to 1080 wide    zip_tool image    vs  vipsthumbnail (quality 80 both)
#   720p clip to 360p H.264    zip_tool video    vs  ffmpeg, same encoder settings (x264 veryfast,
#                              1.5 Mbit/s, 30 fps, AAC 128 kbit/s stereo, index at the front)
# Installs zip, unzip, ffmpeg and libvips-tools for this comparison only.
# Usage: bench/zip/compare_with_tools.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-5}"

source "$root/bench/measure.sh"
need_tools zip:zip unzip:unzip ffmpeg:ffmpeg vipsthumbnail:libvips-tools
tool="$(bench_tool "$build" zip_tool bench/zip/zip_tool)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" make-tree "$work/tree" 200
"$tool" make-image "$work/photo.jpg"
"$tool" make-video "$work/clip.mp4" 1280 720 30 10

report() { report_row 34 "$@"; }
report_head 34 job

before='rm -f "$work/ours.zip"'
read -r t m < <(measure "$tool" zip "$work/tree" "$work/ours.zip")
report "zip 200 MB: zip_tool" "$t" "$m"
before='rm -f "$work/infozip.zip"'
read -r t m < <(measure sh -c "cd '$work/tree' && zip -q -r -6 '$work/infozip.zip' .")
report "zip 200 MB: zip -r -6" "$t" "$m"

before='rm -rf "$work/out"'
read -r t m < <(measure "$tool" unzip "$work/ours.zip" "$work/out")
report "unzip 200 MB: zip_tool" "$t" "$m"
read -r t m < <(measure unzip -q "$work/ours.zip" -d "$work/out")
report "unzip 200 MB: unzip" "$t" "$m"
diff -r "$work/tree" "$work/out" >/dev/null || echo "warning: the unzipped tree differs" >&2

before=''
read -r t m < <(measure "$tool" image "$work/photo.jpg" "$work/ours.jpg" 1080 80)
report "image 12 MP -> 1080: zip_tool" "$t" "$m"
read -r t m < <(measure vipsthumbnail "$work/photo.jpg" --size 1080x -o "$work/vips.jpg[Q=80]")
report "image 12 MP -> 1080: vipsthumbnail" "$t" "$m"

before='rm -f "$work/ours.mp4"'
read -r t m < <(measure "$tool" video "$work/clip.mp4" "$work/ours.mp4" 640 360 30 1500000)
report "video 720p -> 360p: zip_tool" "$t" "$m"
before='rm -f "$work/ffmpeg.mp4"'
read -r t m < <(measure ffmpeg -v error -y -i "$work/clip.mp4" -vf scale=640:360,setsar=1 -r 30 \
  -c:v libx264 -preset veryfast -b:v 1500000 -c:a aac -b:a 128k -ac 2 -movflags +faststart \
  "$work/ffmpeg.mp4")
report "video 720p -> 360p: ffmpeg" "$t" "$m"
