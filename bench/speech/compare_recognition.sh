#!/usr/bin/env bash
# Times 60 s of speech (flite phrases with pauses, 16 kHz mono) recognised through the speech
# client on the manual clock (bench_speech) beside `pocketsphinx_continuous -infile` on the same
# file and model, and prints both real-time factors (wall time / audio time).
# Usage: bash bench/speech/compare_recognition.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/release}
work=${OMVI_SPEECH_BENCH_DIR:-/tmp/omvi-speech-bench}
model=/usr/share/pocketsphinx/model/en-us
mkdir -p "$work"
input=$work/speech-60s.wav
export OMVI_SPEECH_BENCH_INPUT=$input

cmake --preset release -S "$root" -DOMVI_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_speech -j3 >/dev/null

if [[ ! -f $input ]]; then
  phrases=("open the window and turn on the light" "good morning how are you"
    "please call my mother tomorrow" "the quick brown fox jumps over the lazy dog"
    "turn off the radio in the kitchen" "what time does the train leave"
    "i would like a cup of coffee" "send the report to the team before noon")
  voices=(slt rms awb)
  args=() filter="" n=0
  for i in $(seq 0 15); do
    clip=$work/phrase$i.wav
    flite -voice "${voices[$((i % 3))]}" -t "${phrases[$((i % 8))]}" -o "$clip"
    args+=(-i "$clip")
    filter+="[$i:a]aresample=16000,apad=pad_dur=1.5[a$i];"
    n=$((n + 1))
  done
  for i in $(seq 0 $((n - 1))); do filter+="[a$i]"; done
  filter+="concat=n=$n:v=0:a=1,apad,atrim=0:60[out]"
  ffmpeg -nostdin -loglevel error -y "${args[@]}" -filter_complex "$filter" -map '[out]' -ac 1 \
    -c:a pcm_s16le "$input"
fi
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$input")
export OMVI_SPEECH_BENCH_SECONDS=$seconds

measure() {
  local name=$1
  shift
  local start=$EPOCHREALTIME
  "$@" >"$work/${name//[^A-Za-z0-9]/_}.log" 2>&1
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" -v s="$seconds" -v n="$name" \
    'BEGIN{printf "%-32s %6.2f s  real-time factor %.3f\n", n, b-a, (b-a)/s}'
}

echo "== $seconds s of speech"
measure "ours (speech client, manual clock)" "$build/bench/speech/bench_speech"
measure "pocketsphinx_continuous -infile" pocketsphinx_continuous -infile "$input" \
  -hmm "$model/en-us" -lm "$model/en-us.lm.bin" -dict "$model/cmudict-en-us.dict"
