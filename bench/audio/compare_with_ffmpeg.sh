#!/usr/bin/env bash
# Times VoiceConverter's encoding of one hour of 8 kHz mono speech beside the same work done the
# way `ffmpeg -c:a libopencore_amrnb -ar 8000 -ac 1 -b:a 12.2k` does it, on the same WAV file.
# Debian's ffmpeg is built without that encoder, so the benchmark program carries a model of
# ffmpeg's pipeline (BM_FfmpegPipeline); an ffmpeg on the PATH that has the encoder is timed too.
# Usage: bash bench/audio/compare_with_ffmpeg.sh [runs]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/release}
export OMVI_VOICE_BENCH_DIR=${OMVI_VOICE_BENCH_DIR:-/tmp/omvi-voice-bench}
runs=${1:-3}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMVI_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_audio -j4 >/dev/null

# Interleaved repetitions, since the machine may be shared: compare the medians.
"$build/bench/audio/bench_audio" --benchmark_repetitions=4 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_filter='BM_EncoderAlone|BM_FfmpegPipeline|BM_WavToAmr/8kMonoHour' 2>/dev/null |
  grep -v -e _stddev -e _cv
if cmp -s "$OMVI_VOICE_BENCH_DIR/ffmpeg-pipeline.amr" "$OMVI_VOICE_BENCH_DIR/out.amr"; then
  echo "pipeline and VoiceConverter wrote identical AMR files"
fi

if ! command -v ffmpeg >/dev/null || ! ffmpeg -hide_banner -encoders 2>/dev/null |
  grep -q libopencore_amrnb; then
  echo "no ffmpeg with libopencore_amrnb on the PATH: compare with BM_FfmpegPipeline above"
  exit 0
fi
input=$OMVI_VOICE_BENCH_DIR/speech-8000-1ch-3600s.wav
echo "== ffmpeg -c:a libopencore_amrnb -ar 8000 -ac 1 -b:a 12.2k ($runs runs)"
times=()
for ((i = 1; i <= runs; i++)); do
  start=$EPOCHREALTIME
  ffmpeg -nostdin -loglevel error -y -i "$input" -c:a libopencore_amrnb -ar 8000 -ac 1 \
    -b:a 12.2k "$OMVI_VOICE_BENCH_DIR/ffmpeg.amr"
  times+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", (b - a) * 1000 }')")
  echo "run $i: ${times[-1]} ms"
done
awk -v list="${times[*]}" 'BEGIN { n = split(list, t, " "); for (i = 1; i <= n; i++) s += t[i];
  printf "ffmpeg mean: %.0f ms\n", s / n }'
