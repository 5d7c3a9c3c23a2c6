#!/usr/bin/env bash
# The photo grid opened by a page, as users meet it: hostapp plays a gallery pick over a library
# seeded with 30 distinct items of one kind (12 MP JPEG, HEIC with and without a thumbnail item,
# 10 s 1080p H.264 clips with B-frames), lets the grid load until nothing is left to run and
# screenshots it; the whole command is timed (start-up and the library's seeding included).
# Beside it vipsthumbnail makes the same photos' thumbnails (x 174, the height the grid asks
# for). Each command is run in turn, RUNS rounds; medians of wall time, CPU and peak memory, and
# the ratios the grid is held to: HEIC and video against the JPEG screen, ours against
# vipsthumbnail; the minor page faults of each command beside them. With OTHER_BUILD (a build
# from before a change) its hostapp runs in turn too.
# Usage: bench/picker/compare_page.sh [BUILD_DIR] [RUNS] [OTHER_BUILD]
# PICKER_SEEDS=DIR keeps the rolls for the next run (rolls.sh). PICKER_KINDS="heic-bare" (any of
# jpeg heic heic-bare video) runs those kinds alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runs=${2:-3}
other=${3:-}
source "$root/bench/measure.sh"
source "$root/bench/picker/rolls.sh"
bench_need_runs "$runs"
need_tools vipsthumbnail:libvips-tools
build=${1:-$(bench_build_dir)}
tool=$(bench_tool "$build" picker_grid bench/picker/picker_grid)
apps=("$(bench_tool "$build" hostapp app/hostapp)")
[[ -z $other ]] || apps+=("$other/app/hostapp")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

read -r -a kinds <<<"${PICKER_KINDS:-jpeg heic heic-bare video}"
photos=()
for kind in "${kinds[@]}"; do
  case $kind in
    jpeg | heic | heic-bare) photos+=("$kind") ;;
    video) ;;
    *) echo "bench: no such kind: $kind" >&2 && exit 2 ;;
  esac
done
has() { [[ " ${kinds[*]} " == *" $1 "* ]]; }
declare -A roll
for kind in "${kinds[@]}"; do
  roll[$kind]=$(picker_roll "$tool" "$kind")
  printf '{"permissions": {"photos": "authorized"}, "photoLibrary": {"seed": "%s"}}\n' \
    "${roll[$kind]}" >"$work/device-$kind.json"
done
cat >"$work/grid.jsonl" <<EOF
{"exec": "Gallery", "action": "pick", "args": ["pick", {"multiple": true, "maximum": 9, "filter": "none"}]}
{"advance": 2}
{"wait": "idle", "timeout": 600}
{"find": "QNKVAssetCell"}
{"screenshot": "$work/grid.png"}
EOF

# The screen shows at least 24 cells, and the first one a picture (not one colour).
# shellcheck disable=SC2154 # $bench_out is the run's standard output (measure.sh)
grid_check() {
  local shot="$work/grid.png" spread
  bench_check_image "$shot" 1125x2436 || return 1
  if [[ $(grep -o '"found":\[.*\]' "$bench_out" | grep -o '\],\[' | wc -l) -lt 23 ]]; then
    bench_fail "fewer than 24 cells on the screen"
    return
  fi
  if ! vips crop "$shot" "$work/cell.v" 30 300 200 200 ||
    ! spread=$(vips deviate "$work/cell.v"); then
    bench_fail "cannot read the screenshot"
    return
  fi
  awk -v s="$spread" 'BEGIN { exit !(s > 4) }' || bench_fail "the first cell shows no picture"
}

for a in "${!apps[@]}"; do
  for kind in "${kinds[@]}"; do
    bench_cmd "$a-$kind" --before "rm -rf '$work/data' '$work/grid.png'" --check grid_check -- \
      "${apps[$a]}" --manual-clock --data "$work/data" --device "$work/device-$kind.json" \
      "$work/grid.jsonl"
  done
done
for kind in "${photos[@]}"; do
  ext=jpg
  [[ $kind == jpeg ]] || ext=heic
  bench_cmd "vips-$kind" --before "rm -rf '$work/out' && mkdir -p '$work/out'" \
    --files "$work/out" 30 -- vipsthumbnail "${roll[$kind]}"/*."$ext" --size x174 \
    -o "$work/out/%s.jpg"
done
bench_alternate "$runs"

row() {
  local t c m f
  read -r t c m f <<<"$(bench_median "$2")"
  printf "  %-24s %8.2f s wall %8.2f s CPU %8.1f MB peak %9d faults\n" "$1" "$t" "$c" \
    "$(awk -v k="$m" 'BEGIN { print k / 1024 }')" "$f"
}
ratio() {
  local at ac bt bc
  read -r at ac _ <<<"$(bench_median "$2")"
  read -r bt bc _ <<<"$(bench_median "$3")"
  awk -v n="$1" -v at="$at" -v ac="$ac" -v bt="$bt" -v bc="$bc" \
    'BEGIN { printf "  %-34s wall %.2f, CPU %.2f\n", n, at / bt, ac / bc }'
}
for a in "${!apps[@]}"; do
  echo "== ${apps[$a]}"
  for kind in "${kinds[@]}"; do row "grid, $kind" "$a-$kind"; done
  if has jpeg && has video; then ratio "video / jpeg (goal 2)" "$a-video" "$a-jpeg"; fi
  if has jpeg && has heic; then ratio "heic / jpeg (goal 1)" "$a-heic" "$a-jpeg"; fi
  for kind in "${photos[@]}"; do ratio "$kind / vipsthumbnail" "$a-$kind" "vips-$kind"; done
done
echo "== vipsthumbnail"
for kind in "${photos[@]}"; do row "$kind" "vips-$kind"; done
