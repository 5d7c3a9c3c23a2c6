#!/usr/bin/env bash
# Pictures a page has drawn or handed over, on the real clock: hostapp is fed, through a pipe, a
# "NativeObj" call naming a small file whose picture is huge (a GIF of a few kilobytes on a
# 10000-pixel-square screen drawn by `drawBitmap` and by a view's "img" item; a progressive
# 11000-pixel-square JPEG of one colour, under a megabyte, given to `loadBase64Data`), and right
# after it a cheap call (Storage getItem). The figure is the time from writing the two lines to
# the cheap call's answer: what the call costs the main thread. Median of RUNS runs, each in a
# fresh hostapp already answering. "none" is the cheap call alone.
# Usage: bash bench/nativeobj/drawn_pictures.sh [BUILD_DIR] [RUNS, default 5]
#   BUILD_DIR: a configured tree (build/release, build/asan); hostapp is brought up to date there.
#   BEFORE=path/to/hostapp times another hostapp too, input by input.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${2:-5}
source "$root/bench/measure.sh"
bench_need_runs "$runs"
bench_hostapp "${1:-}"

# The JPEG: flat rows from a pipe, so nothing of its size is ever written whole.
python3 -c '
import sys
side = 11000
out = sys.stdout.buffer
out.write(b"P6\n%d %d\n255\n" % (side, side))
row = bytes((48, 128, 192)) * side
for _ in range(side):
    out.write(row)
' | cjpeg -progressive -quality 90 >"$work/huge.jpg"

tools=("after=$after")
[[ -n $before ]] && tools+=("before=$before")
PYTHONPATH="$root/bench" python3 - "$runs" "$work" "${tools[@]}" <<'PY'
import base64, json, os, struct, sys

import cheap_call

runs, work = int(sys.argv[1]), sys.argv[2]
tools = [a.split("=", 1) for a in sys.argv[3:]]

def gif_on_large_screen(side):
    # One white 100 x 100 frame in the corner of a side x side logical screen.
    head = b"GIF89a" + struct.pack("<HHBBB", side, side, 0x80, 0, 0) + b"\xff\xff\xff\x00\x00\x00"
    frame = b"," + struct.pack("<HHHHB", 0, 0, 100, 100, 0)
    # LZW with 2-bit codes reset often: a clear code, then index 0 over and over.
    codes, bits, acc, nbits, out = [], 3, 0, 0, bytearray()
    pixels = 100 * 100
    while pixels > 0:
        codes.append(4)  # clear
        n = min(pixels, 2)
        codes.extend([0] * n)
        pixels -= n
    codes.append(5)  # end
    for code in codes:
        acc |= code << nbits
        nbits += bits
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        out.append(acc & 0xFF)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255])
                      for i in range(0, len(out), 255))
    return head + frame + b"\x02" + blocks + b"\x00;"

jpeg = open(os.path.join(work, "huge.jpg"), "rb").read()
gif = gif_on_large_screen(10000)
view = json.dumps({"exec": "NativeObj", "action": "View",
                   "args": ["v", "n1", {"top": "0px", "left": "0px", "width": "100%",
                                        "height": "100%"}, []]})
setup = [view, json.dumps({"exec": "NativeObj", "action": "show", "args": ["v", "n1"]}),
         json.dumps({"exec": "NativeObj", "action": "Bitmap", "args": ["b1"]})]
place = {"top": "0px", "left": "0px", "width": "50%", "height": "50%"}
inputs = {
    "none": None,
    "drawBitmap, 10000 GIF": {"exec": "NativeObj", "action": "drawBitmap",
                              "args": [None, "n1", "_doc/screen.gif", None, place, "d"]},
    "img item, 10000 GIF": {"exec": "NativeObj", "action": "view_draw",
                            "args": [None, "n1", [{"tag": "img", "src": "_doc/screen.gif",
                                                   "position": place}]]},
    "loadBase64Data, 11000 JPEG": {"exec": "NativeObj", "action": "loadBase64Data",
                                   "args": ["b1", "data:image/jpeg;base64,"
                                            + base64.b64encode(jpeg).decode(), "loaded"]},
}

def prepare(data):
    doc = os.path.join(data, "apps", "omviapp", "doc")
    os.makedirs(doc)
    with open(os.path.join(doc, "screen.gif"), "wb") as f:
        f.write(gif)

cheap_call.report("a huge picture", inputs, tools, runs, work, width=30, setup=setup,
                  prepare=prepare, settle=True)
PY
