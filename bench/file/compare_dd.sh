#!/usr/bin/env bash
# Write and read throughput of a file streamed by a page through the file plug-in (bench_file)
# beside dd moving the same number of bytes on the same disk. The plug-in synchronises the file
# after every write, so dd is timed both with one sync at the end and with a sync per block.
# Both reads come from the page cache, right after the writes.
# Usage: bash bench/file/compare_dd.sh [megabytes] [folder]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/release}
mb=${1:-1024}
dir=${2:-/tmp}
export OMVI_FILE_BENCH_MB=$mb OMVI_FILE_BENCH_DIR=$dir

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMVI_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_file -j2 >/dev/null

echo "== bench_file: $mb MiB in $dir"
"$build/bench/file/bench_file" --benchmark_counters_tabular=true

file=$dir/omvi-dd-bench.bin
echo "== dd: $mb MiB in $dir"
for block in 1M 8M; do
  count=$((mb / ${block%M}))
  echo "-- bs=$block write, one sync at the end"
  dd if=/dev/zero of="$file" bs=$block count=$count conv=fsync 2>&1 | tail -1
  echo "-- bs=$block write, a sync per block"
  dd if=/dev/zero of="$file" bs=$block count=$count oflag=dsync 2>&1 | tail -1
  echo "-- bs=$block read"
  dd if="$file" of=/dev/null bs=$block 2>&1 | tail -1
done
rm -f "$file"
rm -rf "$dir/omvi-file-bench"
