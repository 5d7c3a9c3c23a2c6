#!/usr/bin/env bash
# hostapp's start on an empty page script: the wall time of the whole run (launch, the page loaded,
# idle, exit), its CPU and peak memory as medians, and the shared objects the dynamic loader maps
# (LD_DEBUG=files, the libraries opened later included) beside those ldd lists, and the symbol and
# relative relocations the loader does before main (LD_DEBUG=statistics). With a second
# hostapp (BEFORE=path), both are timed in turn, run by run, and the ratio is given.
# Usage: bash bench/app/startup.sh [BUILD_DIR] [RUNS, default 21]
#   LIST=1 also prints the mapped objects by name.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${2:-21}
source "$root/bench/measure.sh"
bench_need_runs "$runs"
bench_hostapp "${1:-}"
echo '# nothing to do' >"$work/empty.jsonl"

# A warm-up round first, for the page cache.
bench_cmd after --before 'rm -rf "$work/data"' -- "$after" --data "$work/data" "$work/empty.jsonl"
if [[ -n $before ]]; then
  bench_cmd before --before 'rm -rf "$work/data"' -- "$before" --data "$work/data" "$work/empty.jsonl"
fi
bench_alternate "$runs" 1

objects() {
  rm -rf "$work/data"
  LD_DEBUG=files "$1" --data "$work/data" "$work/empty.jsonl" 2>&1 >/dev/null |
    sed -n 's/.*file=\([^ ]*\) *\[0\].*/\1/p' | sort -u >"$work/objects"
  wc -l <"$work/objects"
}
relocations() {
  rm -rf "$work/data"
  LD_DEBUG=statistics "$1" --data "$work/data" "$work/empty.jsonl" 2>&1 >/dev/null |
    awk -F: '/ number of relocations:/ && !s {s = $NF + 0}
             / number of relative relocations:/ && !r {r = $NF + 0}
             END {printf "%d+%d", s, r}'
}
echo "== hostapp on an empty script, $runs runs (medians)"
printf '%-10s %9s %9s %11s %9s %6s %14s\n' "" "wall (s)" "CPU (s)" "peak (MiB)" "objects" "ldd" \
  "relocations"
for n in after before; do
  bin=$after
  [[ $n == before ]] && bin=$before
  [[ -z $bin ]] && continue
  read -r t c m _ <<<"$(bench_median "$n")"
  printf '%-10s %9s %9s %11.1f %9s %6s %14s\n' "$n" "$t" "$c" "$(awk -v k="$m" 'BEGIN{print k/1024}')" \
    "$(objects "$bin")" "$(ldd "$bin" | grep -c '=>')" "$(relocations "$bin")"
  if [[ -n ${LIST:-} ]]; then xargs -n1 basename <"$work/objects" | sort | column -c 100; fi
done
if [[ -n $before ]]; then
  read -r a ac _ <<<"$(bench_median after)"
  read -r b bc _ <<<"$(bench_median before)"
  awk -v a="$a" -v b="$b" -v ac="$ac" -v bc="$bc" \
    'BEGIN {printf "wall: after / before %.2f; CPU: after / before %.2f\n", a / b, ac / bc}'
fi
