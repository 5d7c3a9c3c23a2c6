#!/usr/bin/env bash
# The photo grid over a 10,000-item and a 100-item camera roll: time to the first grid screen
# and peak memory after scrolling top to bottom. Usage: compare_sizes.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
build=${1:?build folder with bench/picker/picker_grid}
work=${2:-$(mktemp -d)}
tool="$build/bench/picker/picker_grid"
results=()
for count in 100 10000; do
  rm -rf "$work/seed$count" "$work/home$count"
  "$tool" --make-seed "$work/seed$count" "$count"
  results+=("$("$tool" "$work/seed$count" "$work/home$count")")
  rm -rf "$work/home$count"
done
rm -rf "$work"/seed*
python3 - "${results[@]}" <<'PY'
import json, sys
small, large = (json.loads(a) for a in sys.argv[1:3])
for r in (small, large):
    print(f"{r['assets']:>6} assets: first screen {r['firstScreenSeconds']:.3f} s, "
          f"peak {r['peakKB'] / 1024:.1f} MB (start {r['startKB'] / 1024:.1f} MB)")
print(f"first screen ratio {large['firstScreenSeconds'] / small['firstScreenSeconds']:.2f} "
      f"(goal 2), peak growth {(large['peakKB'] - small['peakKB']) / 1024:.1f} MB (goal 50)")
PY
