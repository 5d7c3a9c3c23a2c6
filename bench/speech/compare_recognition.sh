#!/usr/bin/env bash
# Times 60 s of speech (flite phrases with pauses, 16 kHz mono) recognised through the speech
# client on the manual clock (bench_speech) beside `pocketsphinx_continuous -infile` on the same
# file and model, run in turn, and prints the median wall time, peak memory and real-time factor
# (wall time / audio time) of each.
# Usage: bash bench/speech/compare_recognition.sh [RUNS]   (BUILD_DIR= names the build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-3}
work=${OMVI_SPEECH_BENCH_DIR:-/tmp/omvi-speech-bench}
model=/usr/share/pocketsphinx/model/en-us
mkdir -p "$work"
input=$work/speech-60s.wav
export OMVI_SPEECH_BENCH_INPUT=$input

source "$root/bench/measure.sh"
bench_need_runs "$runs"
tool=$(bench_tool "${BUILD_DIR:-}" bench_speech bench/speech/bench_speech)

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

bench_cmd ours --file "$work/ours.txt" --stdout 'utterances=[1-9]' -- "$tool"
bench_cmd pocketsphinx --stdout '[a-z]' -- pocketsphinx_continuous -infile "$input" \
  -hmm "$model/en-us" -lm "$model/en-us.lm.bin" -dict "$model/cmudict-en-us.dict"
bench_alternate "$runs"

echo "== $seconds s of speech, median of $runs"
printf '%-34s %9s %14s %17s\n' "" "time (s)" "peak RSS (MB)" "real-time factor"
for name in ours pocketsphinx; do
  read -r t _ m _ <<<"$(bench_median "$name")"
  label="ours (speech client, manual clock)"
  [[ $name == ours ]] || label="pocketsphinx_continuous -infile"
  awk -v n="$label" -v t="$t" -v m="$m" -v s="$seconds" \
    'BEGIN {printf "%-34s %9.2f %14.1f %17.3f\n", n, t, m / 1024, t / s}'
done
