#!/usr/bin/env bash
# The photo grid's first screen over 30 distinct items of each kind a phone's roll holds (HEIC
# with and without a thumbnail item, 10 s 1080p H.264 clips with B-frames, PNG screenshots, 12 MP
# JPEGs): wall time until every cell has its final thumbnail, the CPU it took and the peak memory;
# then select taps up to the picker's maximum on the JPEG and HEIC rolls, the first tap's and the
# last one's CPU. Each measurement is its own process, the rounds interleaved (the two programs in
# turn), medians printed. A run that fails or prints no figures stops the script.
# Usage: camera_roll.sh TOOL [OTHER_TOOL] [ROUNDS, at least 3]
# PICKER_SEEDS=DIR keeps the rolls for the next run (rolls.sh).
#   TOOL, OTHER_TOOL: picker_grid programs to compare (e.g. before and after a change).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/bench/measure.sh"
source "$root/bench/picker/rolls.sh"
tools=("${1:?picker_grid program}")
if [[ $# -ge 2 && -x "$2" ]]; then tools+=("$2"); fi
rounds=${3:-3}
bench_need_runs "$rounds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
kinds=(heic heic-bare video png jpeg)
declare -A roll
for kind in "${kinds[@]}"; do roll[$kind]=$(picker_roll "${tools[0]}" "$kind"); done
for t in "${!tools[@]}"; do
  for kind in "${kinds[@]}"; do
    bench_cmd "$t-$kind" --before 'rm -rf "$work/home"' --stdout '"assets":30,' \
      --stdout '"firstFinalCpuSeconds":[0-9]' --stdout '"peakKB":[0-9]' -- \
      "${tools[$t]}" "${roll[$kind]}" "$work/home" first
  done
  for kind in jpeg heic; do
    bench_cmd "$t-tap-$kind" --before 'rm -rf "$work/home"' --stdout '"tapCpuSeconds":[0-9]' \
      --stdout '"tapMaxCpuSeconds":[0-9]' -- "${tools[$t]}" "${roll[$kind]}" "$work/home" tap
  done
done
bench_alternate "$rounds"
python3 - "$(dirname "$(bench_stdout 0-tap-jpeg)")" "${tools[@]}" <<'PY'
import json, statistics, sys
folder, tools = sys.argv[1], sys.argv[2:]
def med(tool, kind, key):
    with open(f"{folder}/{tool}-{kind}.stdout") as runs:
        return statistics.median(json.loads(line)[key] for line in runs)
for t, name in enumerate(tools):
    print(f"== {name}")
    for kind in ("heic", "heic-bare", "video", "png", "jpeg"):
        print(f"  {kind:9}: first screen {med(t, kind, 'firstFinalSeconds'):7.3f} s wall, "
              f"{med(t, kind, 'firstFinalCpuSeconds'):7.3f} s CPU, "
              f"peak {med(t, kind, 'peakKB') / 1024:7.1f} MB")
    for kind, goal in (("heic", 1), ("video", 2)):
        for key, what in (("firstFinalSeconds", "wall"), ("firstFinalCpuSeconds", "CPU")):
            print(f"  {kind} / jpeg {what} ratio {med(t, kind, key) / med(t, 'jpeg', key):.2f} "
                  f"(goal {goal})")
    for kind in ("jpeg", "heic"):
        tap = f"tap-{kind}"
        print(f"  {kind} taps: first {med(t, tap, 'tapCpuSeconds') * 1000:.1f} ms CPU "
              f"({med(t, tap, 'tapWallSeconds') * 1000:.1f} ms wall), at the maximum "
              f"{med(t, tap, 'tapMaxCpuSeconds') * 1000:.1f} ms CPU "
              f"({med(t, tap, 'tapMaxWallSeconds') * 1000:.1f} ms wall; goal 20 ms CPU)")
PY
