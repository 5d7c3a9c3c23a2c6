#!/usr/bin/env bash
# The photo grid's first screen over 30 items of each kind a phone's roll holds (HEIC, 1080p
# video, PNG screenshot, 12 MP JPEG): wall time until every cell has its final thumbnail, the CPU
# it took and the peak memory; then one select tap's CPU on the JPEG roll. Each measurement is
# its own process, the rounds interleaved, medians printed.
# Usage: camera_roll.sh TOOL [OTHER_TOOL] [ROUNDS]
#   TOOL, OTHER_TOOL: picker_grid programs to compare (e.g. before and after a change).
set -euo pipefail
tools=("${1:?picker_grid program}")
if [[ $# -ge 2 && -x "$2" ]]; then tools+=("$2"); fi
rounds=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for kind in heic video png jpeg; do
  "${tools[0]}" --make-seed "$work/seed-$kind" 30 "$kind"
done
results="$work/results.jsonl"
for round in $(seq "$rounds"); do
  for t in "${!tools[@]}"; do
    for kind in heic video png jpeg; do
      rm -rf "$work/home"
      # A run that never shows its first screen counts as failed, not as a result.
      line=$("${tools[$t]}" "$work/seed-$kind" "$work/home" first) || line='{"failed": true}'
      echo "{\"tool\": $t, \"kind\": \"$kind\", \"run\": $line}" >> "$results"
    done
    rm -rf "$work/home"
    line=$("${tools[$t]}" "$work/seed-jpeg" "$work/home" tap) || line='{"failed": true}'
    echo "{\"tool\": $t, \"kind\": \"tap\", \"run\": $line}" >> "$results"
  done
done
python3 - "$results" "${tools[@]}" <<'PY'
import json, statistics, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
tools = sys.argv[2:]
def med(tool, kind, key):
    vals = [r["run"][key] for r in rows
            if r["tool"] == tool and r["kind"] == kind and key in r["run"]]
    return statistics.median(vals) if vals else float("nan")
for t, name in enumerate(tools):
    print(f"== {name}")
    for kind in ("heic", "video", "png", "jpeg"):
        print(f"  {kind:5}: first screen {med(t, kind, 'firstFinalSeconds'):7.3f} s wall, "
              f"{med(t, kind, 'firstFinalCpuSeconds'):7.3f} s CPU, "
              f"peak {med(t, kind, 'peakKB') / 1024:7.1f} MB")
    for kind in ("heic", "video"):
        print(f"  {kind} / jpeg wall ratio {med(t, kind, 'firstFinalSeconds') / med(t, 'jpeg', 'firstFinalSeconds'):.2f} (goal 2)")
    print(f"  tap: {med(t, 'tap', 'tapCpuSeconds') * 1000:.1f} ms CPU, "
          f"{med(t, 'tap', 'tapWallSeconds') * 1000:.1f} ms wall (goal 20 ms CPU)")
PY
