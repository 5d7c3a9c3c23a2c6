#!/usr/bin/env bash
# Times a 60 s edit of a 75 s 1080p30 clip (trim 10-70 s, an overlay PNG stretched over the
# frame, original sound) through MZFilterVideoExportSession (video_export), beside ffmpeg doing
# the same trim, overlay scaling and encode (libx264 veryfast, 7.9 Mbit/s, High profile, no
# B-frames, 30 fps, AAC 128 kbit/s), run in turn, and prints the median wall time and peak memory
# of each and their ratios. Then times the video editor's OK on a whole edit of the same clip (trim 10-70 s, a
# text, an image sticker, background music; video_editor_ok): the median seconds from OK to the
# edit reaching the editor's delegate.
# Usage: bench/video/compare_ffmpeg.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-3}"
source "$root/bench/measure.sh"
bench_need_runs "$runs"
tool="$(bench_tool "${1:-}" video_export bench/video/video_export)"
editor="$(bench_tool "${1:-}" video_editor_ok bench/video/video_editor_ok)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The source as a phone records it: H.264 1080p30 with AAC sound; the overlay a phone-screen
# sized drawing with transparent parts.
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
  -t 75 -c:v libx264 -preset veryfast -b:v 10M -pix_fmt yuv420p -c:a aac -b:a 128k "$work/in.mp4"
# (geq sets the alpha itself: drawbox leaves a transparent picture transparent.)
box1='between(X\,20\,219)*between(Y\,20\,139)' box2='between(X\,100\,249)*between(Y\,400\,549)'
ffmpeg -v error -f lavfi -i "color=c=black@0.0:size=375x667,format=rgba,geq=r='255*$box1':g='255*$box1':b='255*$box2':a='if($box1\,204\,if($box2\,128\,0))'" \
  -frames:v 1 "$work/overlay.png"

bench_cmd ours --media "$work/ours.mp4" 60 -- \
  "$tool" "$work/in.mp4" "$work/overlay.png" "$work/ours.mp4" 10 60
bench_cmd ffmpeg --media "$work/ffmpeg.mp4" 60 -- \
  ffmpeg -nostdin -v error -y -ss 10 -t 60 -i "$work/in.mp4" -i "$work/overlay.png" \
  -filter_complex "[1:v]scale=1920:1080[o];[0:v][o]overlay=0:0,fps=30,format=yuv420p" \
  -c:v libx264 -preset veryfast -profile:v high -bf 0 -b:v 7.9M -c:a aac -b:a 128k "$work/ffmpeg.mp4"
bench_alternate "$runs"

read -r ot _ om _ <<<"$(bench_median ours)"
read -r tt _ tm _ <<<"$(bench_median ffmpeg)"
printf '%-8s %10s %12s\n' "" "time (s)" "peak (KiB)"
printf '%-8s %10s %12s\n' "ours" "$ot" "$om"
printf '%-8s %10s %12s\n' "ffmpeg" "$tt" "$tm"
printf '%-8s %10s %12s\n' "ratio" "$(awk -v a="$ot" -v b="$tt" 'BEGIN{printf "%.2f", a/b}')" \
  "$(awk -v a="$om" -v b="$tm" 'BEGIN{printf "%.2f", a/b}')"
for f in ours ffmpeg; do
  printf '%-8s %s\n' "$f" "$(ffprobe -v error -show_entries format=duration:stream=codec_name,width,height,profile,has_b_frames,bit_rate -of compact=p=0 "$work/$f.mp4" | tr '\n' ' ')"
done

# The editor's OK: each run in its own temporary folder, where the editor exports.
ffmpeg -v error -f lavfi -i "sine=frequency=660:sample_rate=44100" -t 30 -c:a aac -b:a 128k \
  "$work/music.m4a"
# Each run prints its seconds and the edited file, which must hold the whole trimmed minute.
bench_cmd editor --before 'rm -rf "$work/ok" && mkdir "$work/ok"' \
  --check 'read -r _ edited <"$bench_out" && bench_check_media "$edited" 60' -- \
  env TMPDIR="$work/ok" "$editor" "$work/in.mp4" "$work/music.m4a" 10 70
bench_alternate "$runs"
oks=$(awk '{print $1}' "$(bench_stdout editor)")
read -r _ edited < <(tail -1 "$(bench_stdout editor)")
printf 'editor OK to answer (trim, text, sticker, music), median of %s: %s s (runs: %s)\n' "$runs" \
  "$(sort -g <<<"$oks" | sed -n "$(((runs + 1) / 2))p")" "$(paste -sd' ' <<<"$oks")"
printf '%-8s %s\n' "editor" "$(ffprobe -v error -show_entries format=duration:stream=codec_name,width,height,profile,bit_rate -of compact=p=0 "$edited" | tr '\n' ' ')"
