#!/usr/bin/env bash
# Peak resident memory of hostapp playing the photo editor's two roads from the gallery on one
# photo, against the photo's decoded size (width x height x 4 bytes): the crop road (a 300 x 300
# crop, confirmed) and the Edit road (a quarter turn in the crop tool, OK, then Done without the
# full size), each beside the same pick without the editor. Photos of 12 and 48 megapixels,
# stored upright and stored sideways with EXIF orientation 6. Prints the median peak of RUNS runs
# of each and its ratio to the decoded size.
# Usage: bench/gallery/editor_memory.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-3}"

source "$root/bench/measure.sh"
need_tools ffmpeg:ffmpeg
hostapp="$(bench_tool "$build" hostapp app/hostapp)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# An APP1 block holding only the EXIF orientation 6, put right after the JPEG's SOI marker.
with_orientation_6() {
  {
    head -c 2 "$1"
    printf '\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01'
    printf '\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00'
    tail -c +3 "$1"
  } >"$2"
}

cat >"$work/pick.jsonl" <<'EOF'
{"exec": "Gallery", "action": "pick", "args": ["cb", {"multiple": true, "maximum": 3}]}
{"advance": 2}
{"tap": {"in": {"class": "QNKVAssetCell"}, "at": [0.3, 0.75]}}
{"wait": "idle"}
{"advance": 1}
{"tap": [343, 64]}
{"advance": 0.5}
{"tap": "Done(1)"}
{"wait": "callback", "callback": "cb", "final": true, "timeout": 300}
EOF
cat >"$work/crop.jsonl" <<'EOF'
{"exec": "Gallery", "action": "pick", "args": ["cb", {"crop": {"width": 300, "height": 300}}]}
{"advance": 2}
{"tap": {"in": {"class": "QNKVAssetCell"}, "at": [0.3, 0.75]}}
{"wait": "idle"}
{"advance": 2}
{"tap": "EditImageConfirmBtn"}
{"wait": "callback", "callback": "cb", "final": true, "timeout": 300}
EOF
cat >"$work/edit.jsonl" <<'EOF'
{"exec": "Gallery", "action": "pick", "args": ["cb", {"multiple": true, "maximum": 3}]}
{"advance": 2}
{"tap": {"in": {"class": "QNKVAssetCell"}, "at": [0.3, 0.75]}}
{"wait": "idle"}
{"advance": 1}
{"tap": "Edit"}
{"wait": "idle"}
{"advance": 1}
{"tap": "EditImageCropToolBtn"}
{"advance": 2}
{"tap": [187.5, 756]}
{"advance": 2}
{"tap": "EditImageConfirmBtn"}
{"advance": 2}
{"tap": "OK"}
{"wait": "idle"}
{"advance": 2}
{"wait": "idle"}
{"tap": [343, 64]}
{"advance": 0.5}
{"tap": "Done(1)"}
{"wait": "callback", "callback": "cb", "final": true, "timeout": 300}
EOF

# `peak SEED SCRIPT` prints the median peak resident kilobytes of RUNS plays; fails when a play
# gets no successful answer.
peak() {
  local seed="$1" script="$2" rss=() out
  cat >"$work/device.json" <<EOF
{"systemVersion": "15.0", "permissions": {"photos": "authorized", "assetsLibrary": "authorized"},
 "photoLibrary": {"seed": "$seed"}}
EOF
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/data"
    out="$(/usr/bin/time -f "%M" -o "$work/rss" "$hostapp" --data "$work/data" --manual-clock \
      --device "$work/device.json" "$script" 2>/dev/null)"
    grep -q '"callback":"cb".*"status":1' <<<"$out" || {
      echo "no answer for $script on $seed" >&2
      exit 1
    }
    rss+=("$(cat "$work/rss")")
  done
  printf '%s\n' "${rss[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

printf "%-22s %-6s %12s %12s %10s\n" photo road "decoded (MB)" "peak (MB)" "peak/decoded"
for size in 4000x3000 8000x6000; do
  w="${size%x*}" h="${size#*x}"
  ffmpeg -y -v error -f lavfi -i "testsrc2=size=$size" -frames:v 1 -q:v 3 "$work/upright.jpg"
  for orientation in 1 6; do
    seed="$work/seed-$size-$orientation"
    mkdir -p "$seed"
    if [[ $orientation == 6 ]]; then
      with_orientation_6 "$work/upright.jpg" "$seed/photo.jpg"
    else
      cp "$work/upright.jpg" "$seed/photo.jpg"
    fi
    decoded=$((w * h * 4))
    for road in pick crop edit; do
      kb="$(peak "$seed" "$work/$road.jsonl")"
      awk -v n="$((w * h / 1000000)) MP, EXIF $orientation" -v r="$road" -v d="$decoded" -v k="$kb" \
        'BEGIN { printf "%-22s %-6s %12.0f %12.0f %10.2f\n", n, r, d / 1048576, k / 1024, k * 1024 / d }'
    done
  done
done
