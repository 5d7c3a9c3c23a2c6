#!/usr/bin/env bash
# Write and read throughput of a file streamed by a page through the file plug-in (bench_file:
# write/writeAsBinary in 1 MiB and 8 MiB pieces, then readAsText/readAsBase64 by the same ranges)
# beside dd moving the same number of bytes on the same disk, run in turn, and prints the medians.
# The plug-in synchronises the file after every write, so dd is timed both with one sync at the
# end and with a sync per block. Both reads come from the page cache, right after the writes.
# Usage: bash bench/file/compare_dd.sh [megabytes] [folder] [runs]   (BUILD_DIR= names the build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
mb=${1:-1024}
dir=${2:-/tmp}
runs=${3:-3}
export OMVI_FILE_BENCH_MB=$mb OMVI_FILE_BENCH_DIR=$dir

source "$root/bench/measure.sh"
bench_need_runs "$runs"
tool=$(bench_tool "${BUILD_DIR:-}" bench_file bench/file/bench_file)
work=$(mktemp -d)
file=$dir/omvi-dd-bench.bin
trap 'rm -rf "$work" "$dir/omvi-file-bench"; rm -f "$file"' EXIT

# Every case of ours reports its throughput; a case that fails reports an error instead.
cases=()
for c in WriteText ReadText WriteAsBinary ReadAsBase64; do cases+=("BM_$c/1048576" "BM_$c/8388608"); done
checks=()
for c in "${cases[@]}"; do checks+=(--stdout "^\"$c/iterations:1\",1,[0-9.e+]+,[0-9.e+]+,ms,[0-9.e+]+,"); done
bench_cmd ours "${checks[@]}" --check '! grep -q "\"true\"" "$bench_out"' -- \
  "$tool" --benchmark_format=csv
bytes=$((mb * 1024 * 1024))
for block in 1M 8M; do
  count=$((mb / ${block%M}))
  bench_cmd "dd-$block-fsync" --check "[[ \$(stat -c %s '$file') == $bytes ]]" -- \
    dd if=/dev/zero of="$file" bs=$block count=$count conv=fsync status=none
  bench_cmd "dd-$block-dsync" --check "[[ \$(stat -c %s '$file') == $bytes ]]" -- \
    dd if=/dev/zero of="$file" bs=$block count=$count oflag=dsync status=none
  bench_cmd "dd-$block-read" --stdout "^$bytes bytes" -- \
    sh -c "dd if='$file' of=/dev/null bs=$block 2>&1"
done
bench_alternate "$runs"

# Ours: the medians of the cases' own figures; dd: of the whole command's wall time.
echo "== $mb MiB in $dir, median of $runs"
printf '%-36s %10s %14s\n' "" "MiB/s" "peak RSS (MB)"
median_of() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
for c in "${cases[@]}"; do
  rows=$(awk -F, -v c="\"$c/iterations:1\"" '$1 == c {print $6 / 1048576, $NF}' "$(bench_stdout ours)")
  printf '%-36s %10.0f %14.1f\n' "ours $c" "$(awk '{print $1}' <<<"$rows" | median_of)" \
    "$(awk '{print $2}' <<<"$rows" | median_of)"
done
declare -A what=([fsync]="write, one sync at the end" [dsync]="write, a sync per block" [read]=read)
for block in 1M 8M; do
  for kind in fsync dsync read; do
    read -r t _ kb _ <<<"$(bench_median "dd-$block-$kind")"
    awk -v n="dd bs=$block ${what[$kind]}" -v t="$t" -v mb="$mb" -v kb="$kb" \
      'BEGIN {printf "%-36s %10.0f %14.1f\n", n, (t > 0 ? mb / t : 0), kb / 1024}'
  done
done
