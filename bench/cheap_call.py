# What the cheap-call benchmarks share: a hostapp fed through a pipe, a line under test and right
# after it a cheap call (Storage getItem of a key never set); the figure is the time from writing
# the two lines to the cheap call's answer, the median of several runs, each in a fresh hostapp
# already answering.
import json, os, statistics, subprocess, time

CHEAP = json.dumps({"execSync": "Storage", "action": "getItem", "args": ["never-set"]})


def answered(proc, work):
    # Lines up to the cheap call's answer ("null:": the key was never set).
    while True:
        line = proc.stdout.readline()
        if not line:
            with open(os.path.join(work, "stderr"), errors="replace") as told:
                raise SystemExit("hostapp ended before answering: " + told.read()[-2000:])
        if line.startswith(b'{"page"') and b'"sync":"null:"' in line:
            return


def delay(hostapp, text, work, setup=(), prepare=None, settle=False):
    """One run: `prepare(data)` fills a fresh data folder, `setup` lines play first."""
    data = os.path.join(work, "data")
    subprocess.run(["rm", "-rf", data], check=True)
    if prepare:
        prepare(data)
    # Standard error to a file: a megabyte of diagnostics would fill a pipe no one reads.
    with open(os.path.join(work, "stderr"), "wb") as told:
        proc = subprocess.Popen([hostapp, "--data", data], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=told)
    try:
        proc.stdin.write(("\n".join(list(setup) + [CHEAP]) + "\n").encode())
        proc.stdin.flush()
        answered(proc, work)
        payload = ((text + "\n") if text else "") + CHEAP + "\n"
        start = time.monotonic()
        proc.stdin.write(payload.encode())
        proc.stdin.flush()
        answered(proc, work)
        return time.monotonic() - start
    finally:
        if settle:
            proc.stdin.write(b'{"wait": "idle"}\n')
        proc.stdin.close()
        proc.stdout.read()
        proc.wait()


def report(title, inputs, tools, runs, work, width=24, **options):
    """Times every input with every (name, hostapp) of `tools`, run by run, and prints medians."""
    texts = {name: (json.dumps(line) if line else None) for name, line in inputs.items()}
    delays = {}
    for _ in range(runs):
        for name, text in texts.items():
            for tool, hostapp in tools:
                delays.setdefault((name, tool), []).append(
                    delay(hostapp, text, work, **options))
    print(f"== the cheap call's delay after {title}, real clock, median of {runs} runs (s)")
    print(f"{'input':{width}}" + "".join(f"{tool:>10}" for tool, _ in tools))
    for name in texts:
        print(f"{name:{width}}" + "".join(
            f"{statistics.median(delays[(name, tool)]):10.3f}" for tool, _ in tools))
