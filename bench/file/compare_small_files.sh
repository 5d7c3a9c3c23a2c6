#!/usr/bin/env bash
# A page reads and writes many small files through the file feature, played whole in hostapp, beside
# cat and cp on the same files: the whole command's wall time, CPU and peak memory, medians of
# RUNS runs taken in turn. Reads: readAsText of each file, all asked at once and answered as they
# come; writes: write of each file's whole contents at 0 (through a work file, flushed and renamed
# over the file, as the feature writes). cat reads the same files; cp copies them, and once more
# with one sync of the copies at the end. hostapp on an empty script is timed for scale. With
# BEFORE=path, that hostapp is timed in turn with this tree's.
# Usage: bash bench/file/compare_small_files.sh [BUILD_DIR] [RUNS, default 5] [FILES, default 10000]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${2:-5}
files=${3:-10000}
source "$root/bench/measure.sh"
bench_need_runs "$runs"
bench_hostapp "${1:-}"

data=$work/data
doc=$data/apps/omviapp/doc
mkdir -p "$doc/src"
# Text files of 64 to 4095 bytes, the same on every run.
awk -v n="$files" -v dir="$doc/src" 'BEGIN {
  srand(7)
  line = "The quick brown fox jumps over the lazy dog, 0123456789.\n"
  for (i = 0; i < n; i++) {
    size = 64 + int(rand() * 4032)
    text = ""
    while (length(text) < size) text = text line
    f = dir "/f" i ".txt"
    printf "%s", substr(text, 1, size) > f
    close(f)
  }
}'
awk -v n="$files" -v dir="$doc/src" 'BEGIN {
  for (i = 0; i < n; i++)
    printf "{\"exec\": \"File\", \"action\": \"readAsText\", \"args\": [\"r%d\", [\"%s/f%d.txt\"]]}\n", i, dir, i
  print "{\"wait\": \"idle\", \"timeout\": 600}"
}' >"$work/reads.jsonl"
awk -v n="$files" -v dir="$doc/dst" 'BEGIN {
  text = "A line the page writes over the whole file, the same for each of them."
  for (i = 0; i < n; i++)
    printf "{\"exec\": \"File\", \"action\": \"write\", \"args\": [\"w%d\", [\"%s/f%d.txt\", \"%s %d\", 0]]}\n", i, dir, i, text, i
  print "{\"wait\": \"idle\", \"timeout\": 600}"
}' >"$work/writes.jsonl"
echo '# nothing to do' >"$work/empty.jsonl"

# Every call answered with success, and no line failed.
answered="[[ \$(grep -c '\"status\":1' \"\$bench_out\") == $files ]] && ! grep -q '\"line\"' \"\$bench_out\""
fresh_copies="rm -rf '$doc/dst' && cp -r '$doc/src' '$doc/dst'"
names=()
for n in after before; do
  bin=$after
  [[ $n == before ]] && bin=$before
  [[ -z $bin ]] && continue
  names+=("$n")
  bench_cmd "$n-start" -- "$bin" --data "$data" --manual-clock "$work/empty.jsonl"
  bench_cmd "$n-read" --check "$answered" -- "$bin" --data "$data" --manual-clock "$work/reads.jsonl"
  bench_cmd "$n-write" --before "$fresh_copies" --check "$answered" \
    --check "grep -q ' 0\$' '$doc/dst/f0.txt'" -- \
    "$bin" --data "$data" --manual-clock "$work/writes.jsonl"
done
bench_cmd cat -- sh -c "cat '$doc/src/'*.txt >/dev/null"
bench_cmd cp --before "rm -rf '$work/cp'" --files "$work/cp" "$files" -- cp -r "$doc/src" "$work/cp"
bench_cmd cp-sync --before "rm -rf '$work/cp'" --files "$work/cp" "$files" -- \
  sh -c "cp -r '$doc/src' '$work/cp' && sync -f '$work/cp'"
# A warm-up round first, for the page cache.
bench_alternate "$runs" 1

echo "== $files small files through a page, $runs runs (medians)"
printf '%-26s %9s %9s %11s %13s\n' "" "wall (s)" "CPU (s)" "peak (MiB)" "minor faults"
row() {
  read -r t c m f <<<"$(bench_median "$2")"
  printf '%-26s %9s %9s %11.1f %13s\n' "$1" "$t" "$c" "$(awk -v k="$m" 'BEGIN{print k/1024}')" "$f"
}
for n in "${names[@]}"; do
  row "hostapp $n: start only" "$n-start"
  row "hostapp $n: readAsText" "$n-read"
  row "hostapp $n: write" "$n-write"
done
row "cat" cat
row "cp -r" cp
row "cp -r, then sync -f" cp-sync
