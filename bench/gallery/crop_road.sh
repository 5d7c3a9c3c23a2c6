#!/usr/bin/env bash
# Times the gallery's crop-to-size road from the crop editor's confirm to the page's answer (the
# cut rendered at the photo's resolution, scaled to 300 x 200 and written as a JPEG) for one
# 12-megapixel photo, through hostapp as a page script plays it. Each run stamps hostapp's output
# lines as they come: the line printed just before the confirm tap and the answer's line. Prints
# every run and the median.
# Usage: bench/gallery/crop_road.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${2:-5}"

source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools ffmpeg:ffmpeg
hostapp="$(bench_tool "${1:-}" hostapp app/hostapp)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seed"
ffmpeg -v error -f lavfi -i testsrc2=size=4000x3000 -frames:v 1 -q:v 3 "$work/seed/photo.jpg"
cat >"$work/device.json" <<EOF
{"systemVersion": "15.0",
 "permissions": {"photos": "authorized", "assetsLibrary": "authorized"},
 "photoLibrary": {"seed": "$work/seed"}}
EOF
cat >"$work/script.jsonl" <<'EOF'
{"exec": "Gallery", "action": "pick", "args": ["cb", {"crop": {"width": 300, "height": 200}}]}
{"advance": 2}
{"tap": {"in": {"class": "QNKVAssetCell"}, "at": [0.3, 0.75]}}
{"advance": 2}
{"find": "EditImageConfirmBtn"}
{"tap": "EditImageConfirmBtn"}
{"wait": "callback", "callback": "cb", "final": true, "timeout": 120}
EOF

# One run: the milliseconds between the confirm's marker line and the answer's line.
one_run() {
  rm -rf "$work/data"
  local start="" line
  "$hostapp" --data "$work/data" --manual-clock --device "$work/device.json" "$work/script.jsonl" \
    2>/dev/null | while IFS= read -r line; do
    local now=$EPOCHREALTIME
    case "$line" in
      '{"found":'*) start=$now ;;
      *'"callback":"cb"'*'"status":1'*)
        awk -v a="$start" -v b="$now" 'BEGIN { printf "%.0f\n", (b - a) * 1000 }'
        ;;
    esac
  done
}

times=()
for ((i = 0; i < runs; i++)); do
  t="$(one_run)"
  [[ -n "$t" ]] || { echo "run $((i + 1)) got no answer" >&2; exit 1; }
  echo "run $((i + 1)): $t ms"
  times+=("$t")
done
median="$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")"
echo "confirm to answer, 12 MP photo, median of $runs: $median ms"
