#!/usr/bin/env bash
# Times one hour of 44.1 kHz stereo recorded to MP3 and AAC by the audio plug-in's pipeline on the
# manual clock (bench_recording) beside `lame -V 4` and `ffmpeg -c:a aac -b:a 128k` on the same
# WAV, run in turn: the medians of wall time and peak resident memory of each. Then the whole
# road: a page records the hour to MP3 in hostapp --manual-clock (record, advance the hour, stop,
# wait for the answer), beside lame -V 4 and beside hostapp doing nothing (its idle baseline), runs
# interleaved.
# Usage: bash bench/audio/compare_recording.sh [seconds of audio, default 3600]
# OMVI_RECORD_BENCH_PAGE_ONLY=1 runs only the page road; OMVI_RECORD_BENCH_RUNS sets the rounds
# (3 by default); BUILD_DIR names the build.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
work=${OMVI_RECORD_BENCH_DIR:-/tmp/omvi-record-bench}
seconds=${1:-3600}
mkdir -p "$work"
input=$work/music-44100-2ch-${seconds}s.wav
export OMVI_RECORD_BENCH_INPUT=$input OMVI_RECORD_BENCH_SECONDS=$seconds

runs=${OMVI_RECORD_BENCH_RUNS:-3}
source "$root/bench/measure.sh"
bench_need_runs "$runs"
recorder=$(bench_tool "${BUILD_DIR:-}" bench_recording bench/audio/bench_recording)
hostapp=$(bench_tool "${BUILD_DIR:-}" hostapp app/hostapp)

# Something like music: a chord that moves, with a little noise.
if [[ ! -f $input ]]; then
  ffmpeg -nostdin -loglevel error -y -f lavfi \
    -i "aevalsrc=0.2*sin(2*PI*(220+20*sin(t/7))*t)+0.15*sin(2*PI*330*t)*sin(t/3)+0.1*sin(2*PI*(440+110*sin(t/11))*t)|0.2*sin(2*PI*(277+15*sin(t/5))*t)+0.1*sin(2*PI*554*t):s=44100:d=$seconds" \
    -f lavfi -i "anoisesrc=a=0.02:c=pink:r=44100:d=$seconds" \
    -filter_complex "[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0" \
    -c:a pcm_s16le "$input"
fi

if [[ -z ${OMVI_RECORD_BENCH_PAGE_ONLY:-} ]]; then
  bench_cmd mp3 --media "$work/recorded.mp3" "$seconds" -- "$recorder" --benchmark_filter=Mp3
  bench_cmd lame --media "$work/lame.mp3" "$seconds" -- lame --quiet -V 4 "$input" "$work/lame.mp3"
  bench_cmd aac --media "$work/recorded.aac" "$seconds" -- "$recorder" --benchmark_filter=Aac
  bench_cmd ffmpeg --media "$work/ffmpeg.aac" "$seconds" -- \
    ffmpeg -nostdin -loglevel error -y -i "$input" -c:a aac -b:a 128k "$work/ffmpeg.aac"
  bench_alternate "$runs"
  echo "== $seconds s of 44.1 kHz stereo, median of $runs"
  report_head 28 ""
  report_cmd 28 "ours: MP3 (LAME VBR 4)" mp3
  report_cmd 28 "lame -V 4" lame
  report_cmd 28 "ours: AAC 128 kbit/s" aac
  report_cmd 28 "ffmpeg -c:a aac -b:a 128k" ffmpeg
  ls -l "$work"/recorded.mp3 "$work"/lame.mp3 "$work"/recorded.aac "$work"/ffmpeg.aac | awk '{print $5, $9}'
fi

# The page's road in hostapp.
printf '{"microphone":"%s","permissions":{"microphone":"authorized"}}\n' "$input" >"$work/device.json"
cat >"$work/record.jsonl" <<JSON
{"exec":"Audio","action":"RecorderExecMethod","args":["record",["r","cb",{"format":"mp3","samplerate":44100,"channels":"stereo"}]]}
{"advance":$seconds}
{"exec":"Audio","action":"RecorderExecMethod","args":["stop",["r"]]}
{"wait":"callback","callback":"cb","timeout":3600}
JSON
: >"$work/idle.jsonl"  # an empty script: hostapp's start and end only
# The page's answer names the recording, which must hold the whole input.
recording() {
  local name
  name=$(sed -n 's/.*"callback":"cb","result":{"status":1,"message":"_doc\/\([^"]*\)".*/\1/p' "$bench_out")
  [[ -n $name ]] || bench_fail "the page's answer names no recording" || return 1
  bench_check_media "$work/data/apps/omviapp/doc/$name" "$seconds"
}
bench_cmd record --before 'rm -rf "$work/data"' --check recording -- "$hostapp" --manual-clock \
  --data "$work/data" --device "$work/device.json" "$work/record.jsonl"
bench_cmd lame --media "$work/lame.mp3" "$seconds" -- lame --quiet -V 4 "$input" "$work/lame.mp3"
bench_cmd idle --before 'rm -rf "$work/data"' -- "$hostapp" --manual-clock --data "$work/data" \
  --device "$work/device.json" "$work/idle.jsonl"
bench_alternate "$runs"
echo "== page road, $runs runs interleaved (medians)"
printf '%-30s %9s %9s %11s\n' "" "wall (s)" "CPU (s)" "peak (MiB)"
for n in record lame idle; do
  read -r t c m _ <<<"$(bench_median "$n")"
  printf '%-30s %9s %9s %11.1f\n' "$n" "$t" "$c" "$(awk -v k="$m" 'BEGIN{print k/1024}')"
done
read -r w1 _ m1 _ <<<"$(bench_median record)"
read -r w2 _ m2 _ <<<"$(bench_median lame)"
read -r _ _ m0 _ <<<"$(bench_median idle)"
awk -v w1="$w1" -v w2="$w2" -v m1="$m1" -v m0="$m0" -v m2="$m2" \
  'BEGIN {printf "wall: page / lame %.2fx; memory above idle hostapp %.1f MiB vs lame %.1f MiB\n",
          w1/w2, (m1-m0)/1024, m2/1024}'
