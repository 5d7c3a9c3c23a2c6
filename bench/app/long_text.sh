#!/usr/bin/env bash
# Long page texts without a place to break, laid out on the main thread: hostapp plays 200,000
# characters through a window's loadData (then shows the window and dumps the screen), and a
# 100,000-character alert. The wall time of each whole run, its CPU and peak memory as medians,
# and the height the text's label was given. With a second hostapp (BEFORE=path), both are timed
# in turn, run by run, and the ratios are given.
# Usage: bash bench/app/long_text.sh [BUILD_DIR] [RUNS, default 5]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${2:-5}
source "$root/bench/measure.sh"
bench_need_runs "$runs"
bench_hostapp "${1:-}"

# `repeat N ALPHABET STEP` prints N characters of ALPHABET, the i-th being (i * STEP) mod its size.
repeat() {
  awk -v n="$1" -v a="$2" -v s="$3" 'BEGIN {
    k = length(a); for (i = 0; i < n; i++) printf "%s", substr(a, (i * s) % k + 1, 1) }'
}
window() { printf '{"exec": "NWindow", "action": "execMethod", "args": ["NWindow", "%s", %s]}\n' "$@"; }
{
  window NWindow '["w1", [null, {"id": "long"}]]'
  window loadData "[\"w1\", [\"$(repeat 200000 abcdefghijklmnopqrstuvwxyz0123456789 7)\"]]"
  echo '{"wait": "idle"}'
  window show '["w1", ["none", 0, null, "shown"]]'
  echo '{"wait": "callback", "callback": "shown"}'
  echo '{"dump": true}'
} >"$work/window.jsonl"
{
  printf '{"exec": "NativeUI", "action": "alert", "args": [null, ["%s", "a1", "Long"]]}\n' \
    "$(repeat 100000 abcdefghijklmnopqrstuvwxyz 5)"
  echo '{"advance": 1}'
  echo '{"wait": "idle"}'
  echo '{"dump": true}'
} >"$work/alert.jsonl"

names=()
for n in after before; do
  bin=$after
  [[ $n == before ]] && bin=$before
  [[ -z $bin ]] && continue
  bench_cmd "$n-window" --stdout '"callback":"shown"' --stdout 'UILabel \(8 8; 359 [0-9.]+\) text=' \
    --before 'rm -rf "$work/data"' -- "$bin" --manual-clock --data "$work/data" "$work/window.jsonl"
  bench_cmd "$n-alert" --stdout 'UILabel \(16 40; [0-9.]+ [0-9.]+\) tag=2 text=' \
    --before 'rm -rf "$work/data"' -- "$bin" --manual-clock --data "$work/data" "$work/alert.jsonl"
  names+=("$n")
done
bench_alternate "$runs"

# The height of the label that shows the text, from the last run's dump.
height() {
  grep -oE "$2" "$(bench_stdout "$1")" | tail -1 | sed -E 's/.*; [0-9.]+ ([0-9.]+)\).*/\1/'
}
echo "== hostapp laying out long texts without a break, $runs runs (medians)"
printf '%-14s %9s %9s %11s %14s\n' "" "wall (s)" "CPU (s)" "peak (MiB)" "label height"
for n in "${names[@]}"; do
  for what in window alert; do
    pattern='UILabel \(8 8; 359 [0-9.]+\) text='
    [[ $what == alert ]] && pattern='UILabel \(16 40; [0-9.]+ [0-9.]+\) tag=2'
    read -r t c m _ <<<"$(bench_median "$n-$what")"
    printf '%-14s %9s %9s %11.1f %14s\n' "$n $what" "$t" "$c" \
      "$(awk -v k="$m" 'BEGIN{print k/1024}')" "$(height "$n-$what" "$pattern")"
  done
done
if [[ -n $before ]]; then
  for what in window alert; do
    read -r a ac _ <<<"$(bench_median "after-$what")"
    read -r b bc _ <<<"$(bench_median "before-$what")"
    awk -v w="$what" -v a="$a" -v b="$b" -v ac="$ac" -v bc="$bc" \
      'BEGIN {printf "%s: wall after / before %.3f; CPU after / before %.3f\n", w, a / b, ac / bc}'
  done
fi
