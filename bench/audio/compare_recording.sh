#!/usr/bin/env bash
# Times one hour of 44.1 kHz stereo recorded to MP3 and AAC by the audio plug-in's pipeline on the
# manual clock (bench_recording) beside `lame -V 4` and `ffmpeg -c:a aac -b:a 128k` on the same
# WAV: wall time and peak resident memory of each. Then the whole road: a page records the hour
# to MP3 in hostapp --manual-clock (record, advance the hour, stop, wait for the answer), beside
# lame -V 4 and beside hostapp doing nothing (its idle baseline), runs interleaved.
# Usage: bash bench/audio/compare_recording.sh [seconds of audio, default 3600]
# OMVI_RECORD_BENCH_PAGE_ONLY=1 runs only the page road; OMVI_RECORD_BENCH_RUNS sets its rounds.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/release}
work=${OMVI_RECORD_BENCH_DIR:-/tmp/omvi-record-bench}
seconds=${1:-3600}
mkdir -p "$work"
input=$work/music-44100-2ch-${seconds}s.wav
export OMVI_RECORD_BENCH_INPUT=$input OMVI_RECORD_BENCH_SECONDS=$seconds

cmake --preset release -S "$root" -DOMVI_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_recording hostapp -j3 >/dev/null

# Something like music: a chord that moves, with a little noise.
if [[ ! -f $input ]]; then
  ffmpeg -nostdin -loglevel error -y -f lavfi \
    -i "aevalsrc=0.2*sin(2*PI*(220+20*sin(t/7))*t)+0.15*sin(2*PI*330*t)*sin(t/3)+0.1*sin(2*PI*(440+110*sin(t/11))*t)|0.2*sin(2*PI*(277+15*sin(t/5))*t)+0.1*sin(2*PI*554*t):s=44100:d=$seconds" \
    -f lavfi -i "anoisesrc=a=0.02:c=pink:r=44100:d=$seconds" \
    -filter_complex "[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0" \
    -c:a pcm_s16le "$input"
fi

measure() {
  local name=$1
  shift
  local start=$EPOCHREALTIME
  local log=${name//[^A-Za-z0-9]/_}
  /usr/bin/time -f "%M" -o "$work/rss" "$@" >"$work/$log.log" 2>&1
  local end=$EPOCHREALTIME
  printf '%-28s %8.2f s %8.1f MB\n' "$name" "$(awk -v a="$start" -v b="$end" 'BEGIN{print b-a}')" \
    "$(awk '{print $1/1024}' "$work/rss")"
}

if [[ -z ${OMVI_RECORD_BENCH_PAGE_ONLY:-} ]]; then
echo "== $seconds s of 44.1 kHz stereo"
measure "ours: MP3 (LAME VBR 4)" "$build/bench/audio/bench_recording" --benchmark_filter=Mp3
measure "lame -V 4" lame --quiet -V 4 "$input" "$work/lame.mp3"
measure "ours: AAC 128 kbit/s" "$build/bench/audio/bench_recording" --benchmark_filter=Aac
measure "ffmpeg -c:a aac -b:a 128k" ffmpeg -nostdin -loglevel error -y -i "$input" -c:a aac \
  -b:a 128k "$work/ffmpeg.aac"
ls -l "$work"/recorded.mp3 "$work"/lame.mp3 "$work"/recorded.aac "$work"/ffmpeg.aac | awk '{print $5, $9}'
fi

# The page's road in hostapp.
runs=${OMVI_RECORD_BENCH_RUNS:-3}
printf '{"microphone":"%s","permissions":{"microphone":"authorized"}}\n' "$input" >"$work/device.json"
cat >"$work/record.jsonl" <<JSON
{"exec":"Audio","action":"RecorderExecMethod","args":["record",["r","cb",{"format":"mp3","samplerate":44100,"channels":"stereo"}]]}
{"advance":$seconds}
{"exec":"Audio","action":"RecorderExecMethod","args":["stop",["r"]]}
{"wait":"callback","callback":"cb","timeout":3600}
JSON
: >"$work/idle.jsonl"  # an empty script: hostapp's start and end only
page() {
  rm -rf "$work/data"
  /usr/bin/time -f "%e %U %S %M" -a -o "$work/$1.times" "$build/app/hostapp" --manual-clock \
    --data "$work/data" --device "$work/device.json" "$work/$1.jsonl" >/dev/null 2>&1
}
: >"$work/record.times"
: >"$work/lame.times"
: >"$work/idle.times"
for ((r = 0; r < runs; r++)); do
  page record
  /usr/bin/time -f "%e %U %S %M" -a -o "$work/lame.times" lame --quiet -V 4 "$input" \
    "$work/lame.mp3" >/dev/null 2>&1
  page idle
done
med() { awk -v c="$2" '{print (c == 2 ? $2 + $3 : $c)}' "$1" | sort -g |
  awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
echo "== page road, $runs runs interleaved (medians)"
printf '%-30s %9s %9s %11s\n' "" "wall (s)" "CPU (s)" "peak (MiB)"
for n in record lame idle; do
  printf '%-30s %9s %9s %11.1f\n' "$n" "$(med "$work/$n.times" 1)" "$(med "$work/$n.times" 2)" \
    "$(awk -v k="$(med "$work/$n.times" 4)" 'BEGIN{print k/1024}')"
done
awk -v w1="$(med "$work/record.times" 1)" -v w2="$(med "$work/lame.times" 1)" \
  -v m1="$(med "$work/record.times" 4)" -v m0="$(med "$work/idle.times" 4)" \
  -v m2="$(med "$work/lame.times" 4)" \
  'BEGIN {printf "wall: page / lame %.2fx; memory above idle hostapp %.1f MiB vs lame %.1f MiB\n",
          w1/w2, (m1-m0)/1024, m2/1024}'
