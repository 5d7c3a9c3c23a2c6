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
PYTHONPATH="$root/bench" python3 - "$runs" "$work" "${tools[@]}" <<'PY'
import sys

import cheap_call

runs, work = int(sys.argv[1]), sys.argv[2]
tools = [a.split("=", 1) for a in sys.argv[3:]]
mb = 1 << 20
big = lambda start, letter: start + letter * mb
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

cheap_call.report("a 1 MiB name", inputs, tools, runs, work)
PY
