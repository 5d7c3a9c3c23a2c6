#!/usr/bin/env bash
# Whole-file reads of the largest size one read may take (128 MiB), on the real clock: hostapp is
# fed, through a pipe, a File read of such a file (readAsText of text, readAsText of NULs, whose
# answer escapes every byte as \u0000 into a line of 805 MB, readAsBase64 and readAsDataURL of
# the text) and right after it a cheap call (Storage getItem). The figure is the time from writing
# the two lines to the cheap call's answer: what the read costs the main thread and the output,
# the median of RUNS runs, each in a fresh hostapp already answering; every run then waits until
# the read's answer is written out. "none" is the cheap call alone. The reader's own share is
# shown last: Python's readline (the harness's) taking one line of each answer's size from a pipe.
# Usage: bash bench/file/large_reads.sh [BUILD_DIR] [RUNS, default 5]
#   BUILD_DIR: a configured tree (build/release, build/asan); hostapp is brought up to date there.
#   BEFORE=path/to/hostapp times another hostapp too, input by input.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${2:-5}
source "$root/bench/measure.sh"
bench_need_runs "$runs"
bench_hostapp "${1:-}"

# The files, made once and linked into each run's fresh data folder.
python3 - "$work" <<'PY'
import os, sys
size = 128 << 20
row = b'The quick brown fox jumps over the lazy dog, said "she".\n'
with open(os.path.join(sys.argv[1], "text.txt"), "wb") as f:
    f.write((row * (size // len(row) + 1))[:size])
with open(os.path.join(sys.argv[1], "nuls.txt"), "wb") as f:
    f.truncate(size)
PY

tools=("after=$after")
[[ -n $before ]] && tools+=("before=$before")
PYTHONPATH="$root/bench" python3 - "$runs" "$work" "${tools[@]}" <<'PY'
import os, subprocess, sys, time

import cheap_call

runs, work = int(sys.argv[1]), sys.argv[2]
tools = [a.split("=", 1) for a in sys.argv[3:]]
doc = os.path.join(work, "data", "apps", "omviapp", "doc")

def read(action, name, *more):
    return {"exec": "File", "action": action, "args": ["big", [os.path.join(doc, name), *more]]}

inputs = {
    "none": None,
    "readAsText, text": read("readAsText", "text.txt", "utf-8"),
    "readAsText, NULs": read("readAsText", "nuls.txt", "utf-8"),
    "readAsBase64, text": read("readAsBase64", "text.txt"),
    "readAsDataURL, text": read("readAsDataURL", "text.txt"),
}

def prepare(data):
    os.makedirs(doc)
    for name in ("text.txt", "nuls.txt"):
        os.link(os.path.join(work, name), os.path.join(doc, name))

cheap_call.report("a 128 MiB read", inputs, tools, runs, work, setup=(), prepare=prepare,
                  settle=True)

# The harness's own share: a line of each answer's size read with readline from a pipe.
size = 128 << 20
lines = {"text": size + size // 57 + 100, "NULs": 6 * size + 100, "Base64": size * 4 // 3 + 100}
print(f"== Python's readline alone, one line from a pipe, median of {runs} runs (s)")
piece = 1 << 20
for name, length in lines.items():
    took = []
    for _ in range(runs):
        writer = subprocess.Popen(
            [sys.executable, "-c",
             "import sys; n, p = int(sys.argv[1]), int(sys.argv[2]); out = sys.stdout.buffer\n"
             "block = b'a' * p\n"
             "for _ in range(n // p): out.write(block)\n"
             "out.write(b'a' * (n % p) + b'\\n')", str(length), str(piece)],
            stdout=subprocess.PIPE)
        start = time.monotonic()
        line = writer.stdout.readline()
        took.append(time.monotonic() - start)
        writer.wait()
        assert len(line) == length + 1
        del line
    took.sort()
    print(f"{name + ' (' + str(length >> 20) + ' MiB)':24}{took[len(took) // 2]:10.3f}")
PY
