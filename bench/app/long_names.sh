#!/usr/bin/env bash
# Misspelt names of a megabyte, on the real clock: hostapp is fed, through a pipe, a line naming a
# feature, an operation, an option key, a window selector or sub-operation, an audio
# sub-operation, a script command, an event, a window event or a video editor key of 1 MiB that
# names nothing, and right after it a cheap call (Storage getItem). The figure is the time from
# writing the two lines to the cheap call's answer (the long line's whole cost on the main
# thread: its reading, its diagnostics and the nearest-name hint), the median of RUNS runs, each
# in a fresh hostapp already answering. "none" is the cheap call alone.
# Usage: bash bench/app/long_names.sh [BUILD_DIR] [RUNS, default 5]
#   BUILD_DIR: a configured tree (build/release, build/asan); hostapp is brought up to date there.
#   BEFORE=path/to/hostapp times another hostapp too, input by input.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${2:-5}
source "$root/bench/measure.sh"
bench_need_runs "$runs"
bench_hostapp "${1:-}"

tools=("after=$after")
[[ -n $before ]] && tools+=("before=$before")
python3 - "$runs" "$work" "${tools[@]}" <<'PY'
import json, os, statistics, subprocess, sys, time

runs, work = int(sys.argv[1]), sys.argv[2]
tools = [a.split("=", 1) for a in sys.argv[3:]]
mb = 1 << 20
big = lambda start, letter: start + letter * mb
cheap = json.dumps({"execSync": "Storage", "action": "getItem", "args": ["never-set"]})
inputs = {
    "none": None,
    "feature": {"exec": big("Zip", "p"), "action": "compress", "args": ["_doc/a", "_doc/a.zip", "z"]},
    "operation": {"exec": "Zip", "action": big("compres", "s"), "args": ["_doc/a", "_doc/b.zip", "z"]},
    "option key (closed)": {"exec": "Zip", "action": "compressImage",
                            "args": [{big("sr", "c"): "_doc/a.png"}, "small"]},
    "option key (open)": {"exec": "Camera", "action": "captureImage",
                          "args": ["shot", {big("resulution", "n"): "640*480"}]},
    "window selector": {"execSync": "UI", "action": "NViewsyncExecMethod",
                        "args": ["UI", None, big("JSWindow_findViewByI", "d") + ":", []]},
    "window sub-operation": {"exec": "UI", "action": "execMethod",
                             "args": ["NWindow", big("sho", "o"), ["w1", []]]},
    "audio sub-operation": {"exec": "Audio", "action": "RecorderExecMethod",
                            "args": [big("recor", "d"), ["r1", "rec", {}]]},
    "command": {big("wia", "t"): "idle"},
    "event": {"event": big("netwrok", "k")},
    "window event": {"windowEvent": big("popGestureStar", "t")},
    "video editor key": {"videoEditor": {big("callbak", "c"): "v"}},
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
    # Standard error to a file: a megabyte of diagnostics would fill a pipe no one reads.
    with open(os.path.join(work, "stderr"), "wb") as told:
        proc = subprocess.Popen([hostapp, "--data", data], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=told)
    try:
        proc.stdin.write((cheap + "\n").encode())
        proc.stdin.flush()
        answered(proc)
        payload = ((text + "\n") if text else "") + cheap + "\n"
        start = time.monotonic()
        proc.stdin.write(payload.encode())
        proc.stdin.flush()
        answered(proc)
        return time.monotonic() - start
    finally:
        proc.stdin.close()
        proc.stdout.read()
        proc.wait()

texts = {name: (json.dumps(line) if line else None) for name, line in inputs.items()}
delays = {}
for _ in range(runs):
    for name, text in texts.items():
        for tool, hostapp in tools:
            delays.setdefault((name, tool), []).append(once(hostapp, text))
print(f"== the cheap call's delay after a 1 MiB name, real clock, median of {runs} runs (s)")
print(f"{'input':24}" + "".join(f"{tool:>10}" for tool, _ in tools))
for name in texts:
    print(f"{name:24}" + "".join(
        f"{statistics.median(delays[(name, tool)]):10.3f}" for tool, _ in tools))
PY
