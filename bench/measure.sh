# Sourced by the comparison scripts, after they set $root (the repository) and $runs.
# `measure CMD...` prints "seconds kilobytes": the medians of
# wall time and peak resident memory over $runs runs of CMD. $before, when set, runs ahead of each.
measure() {
  local times=() rss=()
  for ((i = 0; i < runs; i++)); do
    eval "${before:-}"
    read -r t m < <(/usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1)
    times+=("$t")
    rss+=("$m")
  done
  local mt mr
  mt=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
  mr=$(printf '%s\n' "${rss[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
  echo "$mt $mr"
}

# `need_tools CMD:PACKAGE...` installs (apt) the package of each command that is missing, for the
# comparison only.
need_tools() {
  local missing=() pair
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
  done
  if ((${#missing[@]})); then
    echo "installing ${missing[*]} for the comparison" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# `bench_tool BUILD_DIR TARGET PATH` builds the benchmark TARGET when PATH (relative to BUILD_DIR)
# is not there yet, and prints BUILD_DIR/PATH. A tree already configured (the `release` preset's)
# is built as it is; a new one is made a release tree without tests.
bench_tool() {
  local build="$1" target="$2" path="$1/$3"
  if [[ ! -x "$path" ]]; then
    if [[ ! -f "$build/CMakeCache.txt" ]]; then
      cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMVI_BUILD_BENCH=ON \
        -DOMVI_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build "$build" --target "$target" -j"$(nproc)" >/dev/null
  fi
  echo "$path"
}

# `report_row WIDTH NAME SECONDS KILOBYTES` prints one row of a "time (s)" / "peak RSS (MB)" table;
# `report_head WIDTH FIRST` its head.
report_head() { printf "%-$1s %10s %14s\n" "$2" "time (s)" "peak RSS (MB)"; }
report_row() {
  printf "%-$1s %10s %14s\n" "$2" "$3" "$(awk -v k="$4" 'BEGIN{printf "%.1f", k/1024}')"
}

# `report_ratio OURS_S OURS_KB THEIRS_S THEIRS_KB NAME` prints both ratios, ours over theirs.
report_ratio() {
  awk -v a="$1" -v b="$3" -v c="$2" -v d="$4" -v n="$5" 'BEGIN {
    if (b > 0) printf "time ratio (ours / %s): %.2f\n", n, a / b
    if (d > 0) printf "memory ratio (ours / %s): %.2f\n", n, c / d }'
}
