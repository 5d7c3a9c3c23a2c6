#!/usr/bin/env bash
# The photo grid's first screen over 30 items of each kind a phone's roll holds (HEIC, 1080p
# video, PNG screenshot, 12 MP JPEG): wall time until every cell has its final thumbnail, the CPU
# it took and the peak memory; then one select tap's CPU on the JPEG roll. Each measurement is
# its own process, the rounds interleaved (the two programs in turn), medians printed. A run that
# fails or prints no figures stops the script.
# Usage: camera_roll.sh TOOL [OTHER_TOOL] [ROUNDS, at least 3]
#   TOOL, OTHER_TOOL: picker_grid programs to compare (e.g. before and after a change).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/bench/measure.sh"
tools=("${1:?picker_grid program}")
if [[ $# -ge 2 && -x "$2" ]]; then tools+=("$2"); fi
rounds=${3:-3}
bench_need_runs "$rounds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for kind in heic video png jpeg; do
  "${tools[0]}" --make-seed "$work/seed-$kind" 30 "$kind"
done
for t in "${!tools[@]}"; do
  for kind in heic video png jpeg; do
    bench_cmd "$t-$kind" --before 'rm -rf "$work/home"' --stdout '"assets":30,' \
      --stdout '"firstFinalCpuSeconds":[0-9]' --stdout '"peakKB":[0-9]' -- \
      "${tools[$t]}" "$work/seed-$kind" "$work/home" first
  done
  bench_cmd "$t-tap" --before 'rm -rf "$work/home"' --stdout '"tapCpuSeconds":[0-9]' -- \
    "${tools[$t]}" "$work/seed-jpeg" "$work/home" tap
done
bench_alternate "$rounds"
python3 - "$(dirname "$(bench_stdout 0-tap)")" "${tools[@]}" <<'PY'
import json, statistics, sys
folder, tools = sys.argv[1], sys.argv[2:]
def med(tool, kind, key):
    with open(f"{folder}/{tool}-{kind}.stdout") as runs:
        return statistics.median(json.loads(line)[key] for line in runs)
for t, name in enumerate(tools):
    print(f"== {name}")
    for kind in ("heic", "video", "png", "jpeg"):
        print(f"  {kind:5}: first screen {med(t, kind, 'firstFinalSeconds'):7.3f} s wall, "
              f"{med(t, kind, 'firstFinalCpuSeconds'):7.3f} s CPU, "
              f"peak {med(t, kind, 'peakKB') / 1024:7.1f} MB")
    for kind in ("heic", "video"):
        print(f"  {kind} / jpeg wall ratio {med(t, kind, 'firstFinalSeconds') / med(t, 'jpeg', 'firstFinalSeconds'):.2f} (goal 2)")
    print(f"  tap: {med(t, 'tap', 'tapCpuSeconds') * 1000:.1f} ms CPU, "
          f"{med(t, 'tap', 'tapWallSeconds') * 1000:.1f} ms wall (goal 50 ms CPU)")
PY
