#!/usr/bin/env bash
# Times a 60 s edit of a 75 s 1080p30 clip with a colour filter (Invert), an overlay PNG stretched
# over the frame and a song laid under the original sound, through MZFilterVideoExportSession
# (video_export), beside ffmpeg doing the same (negate, overlay, the song mixed in with its
# volume falling from 1.0 to 0.3; libx264 veryfast, 7.9 Mbit/s, High profile, no B-frames,
# 30 fps, AAC 128 kbit/s, as many encoder threads as the app's encoder runs, 4, unless THREADS
# says otherwise; 0 lets ffmpeg choose); then the same edit without filter and overlay, each run
# interleaved with its peer. Prints the medians of wall time, CPU time and peak memory and their
# ratios.
# Usage: bench/video/compare_filtered.sh [BUILD_DIR] [RUNS] [THREADS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-3}"
threads="${3:-4}"
source "$root/bench/measure.sh"
bench_need_runs "$runs"
tool="$(bench_tool "${1:-}" video_export bench/video/video_export)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
  -t 75 -c:v libx264 -preset veryfast -b:v 10M -pix_fmt yuv420p -c:a aac -b:a 128k "$work/in.mp4"
box1='between(X\,20\,219)*between(Y\,20\,139)' box2='between(X\,100\,249)*between(Y\,400\,549)'
ffmpeg -v error -f lavfi -i "color=c=black@0.0:size=375x667,format=rgba,geq=r='255*$box1':g='255*$box1':b='255*$box2':a='if($box1\,204\,if($box2\,128\,0))'" \
  -frames:v 1 "$work/overlay.png"
ffmpeg -v error -f lavfi -i "sine=frequency=660:sample_rate=44100" -t 25 -c:a aac -b:a 128k "$work/song.m4a"

codec="-c:v libx264 -preset veryfast -profile:v high -bf 0 -b:v 7.9M -r 30 -threads $threads -c:a aac -b:a 128k"
song='[2:a]aloop=loop=-1:size=2147483647,atrim=0:60,volume=1-0.7*t/60:eval=frame[s];[0:a][s]amix=inputs=2:duration=first:normalize=0[a]'
inputs="-ss 10 -t 60 -i $work/in.mp4 -i $work/overlay.png -i $work/song.m4a"
# Each command as a script of its own, so /usr/bin/time measures it whole.
cat >"$work/ours_filtered" <<END
exec "$tool" "$work/in.mp4" "$work/overlay.png" "$work/ours.mp4" 10 60 11 "$work/song.m4a"
END
cat >"$work/ffmpeg_filtered" <<END
exec ffmpeg -v error -y $inputs -filter_complex "[0:v]negate[n];[1:v]scale=1920:1080[o];[n][o]overlay=0:0,format=yuv420p[v];$song" -map "[v]" -map "[a]" $codec "$work/ffmpeg.mp4"
END
cat >"$work/ours_plain" <<END
exec "$tool" "$work/in.mp4" - "$work/ours-plain.mp4" 10 60 0 "$work/song.m4a"
END
cat >"$work/ffmpeg_plain" <<END
exec ffmpeg -v error -y $inputs -filter_complex "[0:v]format=yuv420p[v];$song" -map "[v]" -map "[a]" $codec "$work/ffmpeg-plain.mp4"
END

for kind in filtered plain; do
  mine=ours.mp4 peer=ffmpeg.mp4
  [[ $kind == plain ]] && mine=ours-plain.mp4 peer=ffmpeg-plain.mp4
  bench_cmd ours --media "$work/$mine" 60 -- bash "$work/ours_$kind"
  bench_cmd ffmpeg --media "$work/$peer" 60 -- bash "$work/ffmpeg_$kind"
  bench_alternate "$runs"
  echo "$kind (Invert + overlay + song for filtered; song only for plain), ffmpeg's encoder threads $threads, median of $runs:"
  report_head 8 tool
  report_cmd 8 ours ours
  report_cmd 8 ffmpeg ffmpeg
  report_vs ours ffmpeg ffmpeg
  read -r _ a _ <<<"$(bench_median ours)"
  read -r _ b _ <<<"$(bench_median ffmpeg)"
  awk -v a="$a" -v b="$b" 'BEGIN { printf "CPU time (s): ours %.1f, ffmpeg %.1f, ratio %.2f\n", a, b, a / b }'
done
for f in ours ffmpeg ours-plain ffmpeg-plain; do
  printf '%-13s %s\n' "$f" "$(ffprobe -v error -show_entries format=duration:stream=codec_name,width,height,profile -of compact=p=0 "$work/$f.mp4" | tr '\n' ' ')"
done
