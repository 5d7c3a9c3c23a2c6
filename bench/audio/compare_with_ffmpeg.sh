#!/usr/bin/env bash
# Times VoiceConverter's encoding of one hour of 8 kHz mono speech beside the same work done the
# way `ffmpeg -c:a libopencore_amrnb -ar 8000 -ac 1 -b:a 12.2k` does it, on the same WAV file.
# Debian's ffmpeg is built without that encoder, so the benchmark program carries a model of
# ffmpeg's pipeline (BM_FfmpegPipeline); an ffmpeg on the PATH that has the encoder is timed too,
# in turn with VoiceConverter's benchmark run alone.
# Usage: bash bench/audio/compare_with_ffmpeg.sh [runs]   (BUILD_DIR= names the build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
export OMVI_VOICE_BENCH_DIR=${OMVI_VOICE_BENCH_DIR:-/tmp/omvi-voice-bench}
runs=${1:-3}

source "$root/bench/measure.sh"
bench_need_runs "$runs"
tool=$(bench_tool "${BUILD_DIR:-}" bench_audio bench/audio/bench_audio)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=$OMVI_VOICE_BENCH_DIR

# Interleaved repetitions, since the machine may be shared: compare the medians.
rm -f "$dir/ffmpeg-pipeline.amr" "$dir/out.amr"
"$tool" --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_filter='BM_EncoderAlone|BM_FfmpegPipeline|BM_WavToAmr/8kMonoHour' >"$work/bench.txt" \
  2>/dev/null || { echo "bench: $tool failed" >&2; exit 1; }
if grep -q 'ERROR OCCURRED' "$work/bench.txt" ||
  ! bench_check_media "$dir/ffmpeg-pipeline.amr" 3600 || ! bench_check_media "$dir/out.amr" 3600; then
  echo "bench: $tool did not encode the hour" >&2
  exit 1
fi
grep -v -e _stddev -e _cv "$work/bench.txt"
if cmp -s "$dir/ffmpeg-pipeline.amr" "$dir/out.amr"; then
  echo "pipeline and VoiceConverter wrote identical AMR files"
fi

if ! command -v ffmpeg >/dev/null || ! ffmpeg -hide_banner -encoders 2>/dev/null |
  grep -q libopencore_amrnb; then
  echo "no ffmpeg with libopencore_amrnb on the PATH: compare with BM_FfmpegPipeline above"
  exit 0
fi
# VoiceConverter's time is the benchmark's own (three conversions a run, their mean); ffmpeg's the
# whole command's.
input=$dir/speech-8000-1ch-3600s.wav
bench_cmd ours --media "$dir/out.amr" 3600 --not-stdout 'ERROR OCCURRED' \
  --stdout '^BM_WavToAmr/8kMonoHour/' -- "$tool" --benchmark_filter='BM_WavToAmr/8kMonoHour'
bench_cmd ffmpeg --media "$work/ffmpeg.amr" 3600 -- ffmpeg -nostdin -loglevel error -y \
  -i "$input" -c:a libopencore_amrnb -ar 8000 -ac 1 -b:a 12.2k "$work/ffmpeg.amr"
bench_alternate "$runs"
ours=$(awk '$1 ~ /^BM_WavToAmr\/8kMonoHour\// {print $2}' "$(bench_stdout ours)" | sort -g |
  awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
read -r theirs _ <<<"$(bench_median ffmpeg)"
echo "== one hour of 8 kHz speech to AMR 12.2k, median of $runs"
echo "VoiceConverter: $ours ms a conversion; ffmpeg -c:a libopencore_amrnb: $(awk -v t="$theirs" \
  'BEGIN {printf "%.0f", t * 1000}') ms a command"
