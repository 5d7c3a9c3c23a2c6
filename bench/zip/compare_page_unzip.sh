#!/usr/bin/env bash
# A page's unzip of a tree of many small files, as users meet it: hostapp plays a page script that
# decompresses an archive of FILES text files (5,000 by default, in folders of 100, 50 bytes to
# 2 KB each, made by Info-ZIP's zip) into a new folder of the documents, the whole command timed
# (start-up included); beside it `unzip -q` extracts the same archive into a new folder. Each
# command runs in turn, RUNS rounds after a warm-up round; the output of each run is checked
# against the tree and removed before the next (untimed). Prints the medians of wall time, CPU,
# peak memory and minor page faults, the ratios ours / unzip, and the load the machine was under.
# With BEFORE=path/to/another/hostapp that one runs in turn too.
# Usage: bash bench/zip/compare_page_unzip.sh [BUILD_DIR] [RUNS, default 11] [FILES, default 5000]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${2:-11}
files=${3:-5000}
source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools zip:zip unzip:unzip
bench_hostapp "${1:-}"

# The tree: seeded, so every run of the script unzips the same bytes.
awk -v files="$files" -v tree="$work/tree" 'BEGIN {
  srand(5)
  split("zip page folder entry value const", words, " ")
  for (i = 0; i < files; i++) {
    dir = sprintf("%s/d%03d", tree, int(i / 100))
    if (i % 100 == 0) system("mkdir -p " dir)
    file = sprintf("%s/f%03d.txt", dir, i % 100)
    n = 10 + int(rand() * 390)
    text = ""
    for (w = 0; w < n; w++) text = text words[1 + int(rand() * 6)] (rand() < 0.1 ? "\n" : " ")
    printf "%s", text > file
    close(file)
  }
}'
(cd "$work/tree" && zip -q -r "$work/many.zip" .)
doc="$work/data/apps/omviapp/doc"
mkdir -p "$doc"
cp "$work/many.zip" "$doc/"
cat >"$work/unzip.jsonl" <<'EOF'
{"exec": "Zip", "action": "decompress", "args": ["_doc/many.zip", "_doc/out/", "u"]}
{"wait": "callback", "callback": "u", "timeout": 300}
EOF

for name in after before; do
  bin=$after
  [[ $name == before ]] && bin=$before
  [[ -z $bin ]] && continue
  bench_cmd "$name" --before "rm -rf '$doc/out'" --stdout '"callback":"u","result":\{"status":1' \
    --check "diff -rq '$work/tree' '$doc/out'" -- "$bin" --data "$work/data" "$work/unzip.jsonl"
done
bench_cmd unzip --before "rm -rf '$work/out'" --check "diff -rq '$work/tree' '$work/out'" -- \
  unzip -q "$work/many.zip" -d "$work/out"
bench_alternate "$runs" 1

echo "== unzip of $files small files ($(du -k "$work/many.zip" | cut -f1) KB archive), $runs runs (medians)"
echo "load: $(uptime)"
printf '%-14s %9s %9s %11s %13s\n' "" "wall (s)" "CPU (s)" "peak (MiB)" "minor faults"
for name in after before unzip; do
  [[ $name == before && -z $before ]] && continue
  read -r t c m f <<<"$(bench_median "$name")"
  label=$name
  [[ $name == after ]] && label="hostapp"
  [[ $name == before ]] && label="hostapp BEFORE"
  printf '%-14s %9s %9s %11.1f %13s\n' "$label" "$t" "$c" "$(awk -v k="$m" 'BEGIN{print k/1024}')" "$f"
done
read -r ut uc _ uf <<<"$(bench_median unzip)"
for name in after before; do
  [[ $name == before && -z $before ]] && continue
  read -r t c _ f <<<"$(bench_median "$name")"
  awk -v n="$name" -v t="$t" -v c="$c" -v f="$f" -v ut="$ut" -v uc="$uc" -v uf="$uf" 'BEGIN {
    printf "%s / unzip: wall %.2f, CPU %.2f, faults %.1f\n", (n == "after" ? "hostapp" : "BEFORE"),
      t / ut, c / uc, f / uf }'
done
