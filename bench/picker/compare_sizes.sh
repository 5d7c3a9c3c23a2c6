#!/usr/bin/env bash
# The photo grid over a 10,000-item and a 100-item camera roll, run in turn: time to the first
# grid screen and peak memory after scrolling top to bottom, medians of RUNS runs.
# Usage: compare_sizes.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runs=${2:-3}
source "$root/bench/measure.sh"
bench_need_runs "$runs"
tool=$(bench_tool "${1:-}" picker_grid bench/picker/picker_grid)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for count in 100 10000; do
  "$tool" --make-seed "$work/seed$count" "$count"
  bench_cmd "$count" --before "rm -rf '$work/home$count'" --stdout "\"assets\":$count," \
    --stdout '"firstScreenSeconds":[0-9]' --stdout '"peakKB":[0-9]' -- \
    "$tool" "$work/seed$count" "$work/home$count"
done
bench_alternate "$runs"
python3 - "$(bench_stdout 100)" "$(bench_stdout 10000)" <<'PY'
import json, statistics, sys
def medians(path):
    runs = [json.loads(line) for line in open(path)]
    return {key: statistics.median(r[key] for r in runs) for key in runs[0]}
small, large = (medians(a) for a in sys.argv[1:3])
for r in (small, large):
    print(f"{r['assets']:>6} assets: first screen {r['firstScreenSeconds']:.3f} s, "
          f"peak {r['peakKB'] / 1024:.1f} MB (start {r['startKB'] / 1024:.1f} MB)")
print(f"first screen ratio {large['firstScreenSeconds'] / small['firstScreenSeconds']:.2f} "
      f"(goal 2), peak growth {(large['peakKB'] - small['peakKB']) / 1024:.1f} MB (goal 50)")
PY
