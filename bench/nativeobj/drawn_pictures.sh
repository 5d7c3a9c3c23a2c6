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
python3 - "$runs" "$work" "${tools[@]}" <<'PY'
import base64, json, os, statistics, struct, subprocess, sys, time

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
cheap = json.dumps({"execSync": "Storage", "action": "getItem", "args": ["never-set"]})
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

def answered(proc):
    # Lines up to the cheap call's answer ("null:": the key was never set).
    while True:
        line = proc.stdout.readline()
        if not line:
            with open(os.path.join(work, "stderr"), errors="replace") as told:
                raise SystemExit("hostapp ended before answering: " + told.read()[-2000:])
        if line.startswith(b'{"page"') and b'"sync":"null:"' in line:
            return

def once(hostapp, text):
    data = os.path.join(work, "data")
    subprocess.run(["rm", "-rf", data], check=True)
    doc = os.path.join(data, "apps", "omviapp", "doc")
    os.makedirs(doc)
    with open(os.path.join(doc, "screen.gif"), "wb") as f:
        f.write(gif)
    with open(os.path.join(work, "stderr"), "wb") as told:
        proc = subprocess.Popen([hostapp, "--data", data], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=told)
    try:
        proc.stdin.write(("\n".join(setup + [cheap]) + "\n").encode())
        proc.stdin.flush()
        answered(proc)
        payload = ((text + "\n") if text else "") + cheap + "\n"
        start = time.monotonic()
        proc.stdin.write(payload.encode())
        proc.stdin.flush()
        answered(proc)
        return time.monotonic() - start
    finally:
        proc.stdin.write(b'{"wait": "idle"}\n')
        proc.stdin.close()
        proc.stdout.read()
        proc.wait()

texts = {name: (json.dumps(line) if line else None) for name, line in inputs.items()}
delays = {}
for _ in range(runs):
    for name, text in texts.items():
        for tool, hostapp in tools:
            delays.setdefault((name, tool), []).append(once(hostapp, text))
print(f"== the cheap call's delay after a huge picture, real clock, median of {runs} runs (s)")
print(f"{'input':30}" + "".join(f"{tool:>10}" for tool, _ in tools))
for name in texts:
    print(f"{name:30}" + "".join(
        f"{statistics.median(delays[(name, tool)]):10.3f}" for tool, _ in tools))
PY
