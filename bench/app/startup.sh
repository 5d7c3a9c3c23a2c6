#!/usr/bin/env bash
# hostapp's start on an empty page script: the wall time of the whole run (launch, the page loaded,
# idle, exit), its CPU and peak memory as medians, and the shared objects the dynamic loader maps
# (LD_DEBUG=files, the libraries opened later included) beside those ldd lists, and the symbol and
# relative relocations the loader does before main (LD_DEBUG=statistics). With a second
# hostapp (BEFORE=path), both are timed in turn, run by run, and the ratio is given.
# Usage: bash bench/app/startup.sh [BUILD_DIR, default build/release] [RUNS, default 21]
#   LIST=1 also prints the mapped objects by name.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
runs=${2:-21}
after=$build/app/hostapp
before=${BEFORE:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[[ -x $after ]] || cmake --build "$build" --target hostapp -j3 >/dev/null
echo '# nothing to do' >"$work/empty.jsonl"

run() {
  rm -rf "$work/data"
  /usr/bin/time -f "%e %U %S %M" -a -o "$work/$1.times" "$2" --data "$work/data" \
    "$work/empty.jsonl" >/dev/null 2>&1
}
: >"$work/after.times"
: >"$work/before.times"
run after "$after"  # warm the page cache
for ((r = 0; r < runs; r++)); do
  run after "$after"
  [[ -n $before ]] && run before "$before"
done

med() { awk -v c="$2" '{print (c == 2 ? $2 + $3 : $c)}' "$1" | sort -g |
  awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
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
  printf '%-10s %9s %9s %11.1f %9s %6s %14s\n' "$n" "$(med "$work/$n.times" 1)" \
    "$(med "$work/$n.times" 2)" "$(awk -v k="$(med "$work/$n.times" 4)" 'BEGIN{print k/1024}')" \
    "$(objects "$bin")" "$(ldd "$bin" | grep -c '=>')" "$(relocations "$bin")"
  if [[ -n ${LIST:-} ]]; then xargs -n1 basename <"$work/objects" | sort | column -c 100; fi
done
if [[ -n $before ]]; then
  awk -v a="$(med "$work/after.times" 1)" -v b="$(med "$work/before.times" 1)" \
    -v ac="$(med "$work/after.times" 2)" -v bc="$(med "$work/before.times" 2)" \
    'BEGIN {printf "wall: after / before %.2f; CPU: after / before %.2f\n", a / b, ac / bc}'
fi
