# shellcheck shell=bash disable=SC2154 # $root and $work are the sourcing script's
# Sourced by the comparison scripts after they set $root (the repository). The timing functions
# keep their files in $work, which the script makes (and removes) itself.
#
# Timing: name each command with its checks, then run them all in turn, run by run:
#   bench_cmd ours --image "$work/ours.jpg" 1080x810 -- "$tool" "$work/photo.jpg" "$work/ours.jpg"
#   bench_cmd vips --image "$work/vips.jpg" 1080x810 -- vipsthumbnail ...
#   bench_alternate "$runs"             # ours, vips, ours, vips, ... (at least 3 of each)
#   report_cmd 20 "graphics_thumbnail" ours
# A run counts only when it exits as expected and its checks pass; the first that does not stops
# the script, naming the command. Checks (each may be given more than once):
#   --file F          F exists and is not empty
#   --media F S       ffprobe reads a stream and packets for S seconds (1 %, at least 0.5 s, off)
#   --image F WxH     an image of that size that decodes without an error (vipsheader for .v files)
#   --zip F           unzip -t finds the archive sound
#   --files D N       D holds N files, none empty
#   --stdout RE       the run's standard output has a line matching the extended regex RE
#   --stderr RE       the same of its standard error
#   --not-stdout RE   no line of its standard output matches RE (a benchmark's "ERROR OCCURRED")
#   --check CODE      shell code that fails when the run's output is wrong ($bench_out: its stdout;
#                     bench_check_file, _media, _image, ... F do what the options above do;
#                     bench_fail MESSAGE fails with a reason)
#   --status N        the exit status the run must give (default 0)
#   --before CODE     shell code run (untimed) ahead of each run
# The files named by --file, --media, --image and --zip are removed ahead of each run, so that a run
# is judged by what it wrote itself.

# The default build folder of the benchmark tools: outside the checkout, one per checkout.
bench_build_dir() {
  local id
  id=$(printf '%s' "$root" | sha1sum | cut -c1-8)
  echo "${XDG_CACHE_HOME:-$HOME/.cache}/omvi-bench/$(basename "$root")-$id"
}

# `bench_tool BUILD_DIR TARGET PATH` brings the benchmark TARGET up to date and prints
# BUILD_DIR/PATH. An empty BUILD_DIR is the default folder above. A tree already configured
# (build/release, say) is built as it is; a new one is configured as the `release` preset is,
# without the tests.
bench_tool() {
  local build="${1:-$(bench_build_dir)}" target="$2" log
  log=$(mktemp)
  if [[ ! -f "$build/CMakeCache.txt" ]] &&
    ! (cd "$root" && cmake --preset release -B "$build" -DOMVI_BUILD_TESTS=OFF) >"$log" 2>&1; then
    tail -20 "$log" >&2 && rm -f "$log"
    echo "bench: cannot configure $build" >&2 && exit 1
  fi
  if ! cmake --build "$build" --target "$target" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-3}" >"$log" 2>&1; then
    tail -20 "$log" >&2 && rm -f "$log"
    echo "bench: cannot build $target in $build" >&2 && exit 1
  fi
  rm -f "$log"
  echo "$build/$3"
}

bench_names=()
declare -A bench_command bench_checks bench_before bench_status

# `bench_cmd NAME [CHECK...] -- CMD...` names a command for the next bench_alternate.
bench_cmd() {
  local name="$1" checks="" before="" status=0 q
  shift
  while [[ $# -gt 0 && $1 != -- ]]; do
    case "$1" in
      --file | --zip | --media | --image) before+="rm -f -- $(printf '%q' "$2")"$'\n' ;;&
      --file | --zip | --stdout | --stderr | --not-stdout)
        q=${1#--} && printf -v q 'bench_check_%s %q' "${q/-/_}" "$2" && shift 2 ;;
      --media | --image) need_tools ffprobe:ffmpeg ;;&
      --media | --image | --files)
        printf -v q 'bench_check_%s %q %q' "${1#--}" "$2" "$3" && shift 3 ;;
      --check)
        printf -v q '{ %s\n} || bench_fail %q' "$2" "this check failed: $2" && shift 2 ;;
      --status) status="$2" && shift 2 && continue ;;
      --before) before+="$2"$'\n' && shift 2 && continue ;;
      *) echo "bench_cmd $name: unknown option $1" >&2 && exit 2 ;;
    esac
    checks+="{ $q"$'\n'"} && "
  done
  [[ ${1:-} == -- && $# -gt 1 ]] || { echo "bench_cmd $name: no command after --" >&2 && exit 2; }
  shift
  printf -v q '%s ' "${@@Q}"
  q=${q% }
  bench_names+=("$name")
  bench_command[$name]="$q"
  bench_checks[$name]="$checks"
  bench_before[$name]="$before"
  bench_status[$name]="$status"
}

# `bench_alternate RUNS [WARMUP]` runs every command named since the last call in turn, RUNS rounds
# (after WARMUP rounds that count for nothing but their checks), and keeps each run's figures.
bench_alternate() {
  local _runs="$1" _warmup="${2:-0}" _round _name
  bench_need_runs "$_runs"
  mkdir -p "$work/bench"
  bench_out="$work/bench/out" bench_err="$work/bench/err"
  for _name in "${bench_names[@]}"; do
    : >"$work/bench/$_name.runs"
    : >"$work/bench/$_name.stdout"
  done
  for ((_round = 1 - _warmup; _round <= _runs; _round++)); do
    for _name in "${bench_names[@]}"; do
      _bench_run "$_name" "$_round"
    done
  done
  bench_names=()
}

# `bench_need_runs RUNS` stops the script unless RUNS is a count a median can be taken of.
bench_need_runs() {
  if ! [[ $1 =~ ^[0-9]+$ ]] || (($1 < 3)); then
    echo "bench: at least 3 runs of each command are needed for a median (asked: $1)" >&2
    exit 2
  fi
}

# `bench_hostapp BUILD_DIR` sets up a hostapp comparison: $after is the hostapp built from this
# tree (BUILD_DIR or the default folder), $before the one named by BEFORE= (empty for none), and
# $work a scratch folder removed at exit.
bench_hostapp() {
  # shellcheck disable=SC2034 # read by the sourcing script
  after=$(bench_tool "${1:-}" hostapp app/hostapp)
  before=${BEFORE:-}
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# One run of NAME: timed, its exit status and checks read, its figures kept unless it warms up.
_bench_run() {
  local _name="$1" _round="$2" _status _failure=""
  eval "${bench_before[$_name]}"
  eval "/usr/bin/time -f '%e %U %S %M %R' -o \"\$work/bench/time\" ${bench_command[$_name]}" \
    >"$bench_out" 2>"$bench_err" </dev/null && _status=0 || _status=$?
  if grep -q '^Command terminated by signal' "$work/bench/time"; then
    _failure=$(grep -m1 '^Command terminated' "$work/bench/time")
  elif [[ $_status != "${bench_status[$_name]}" ]]; then
    _failure="exit status $_status, expected ${bench_status[$_name]}"
  elif ! _failure=$(eval "${bench_checks[$_name]} true" 2>&1); then
    _failure=${_failure:-a check failed}
    _failure=${_failure%%$'\n'*}
  else
    _failure=""
  fi
  if [[ -n $_failure ]]; then
    {
      if ((_round > 0)); then echo "bench: $_name failed on run $_round: $_failure"
      else echo "bench: $_name failed on a warm-up run: $_failure"; fi
      echo "  command: ${bench_command[$_name]}"
      if [[ -s $bench_err ]]; then
        echo "  its last lines on stderr:" && tail -5 "$bench_err" | sed 's/^/    /'
      fi
    } >&2
    exit 1
  fi
  ((_round > 0)) || return 0
  tail -1 "$work/bench/time" |
    awk '{printf "%s %.2f %s %s\n", $1, $2 + $3, $4, $5}' >>"$work/bench/$_name.runs"
  cat "$bench_out" >>"$work/bench/$_name.stdout"
}

# `bench_median NAME` prints "seconds cpu-seconds kilobytes minor-faults", the medians of NAME's
# runs.
bench_median() {
  local c medians=()
  for c in 1 2 3 4; do
    medians+=("$(awk -v c="$c" '{print $c}' "$work/bench/$1.runs" | sort -g |
      awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')")
  done
  echo "${medians[*]}"
}

# `bench_stdout NAME` prints the path of a file with the standard output of each of NAME's runs.
bench_stdout() { echo "$work/bench/$1.stdout"; }

# The checks of bench_cmd's options: each prints why it fails.
bench_fail() { echo "$*" && return 1; }
bench_check_file() { [[ -s $1 ]] || bench_fail "$1 is missing or empty"; }
bench_check_zip() {
  bench_check_file "$1" || return 1
  unzip -tq "$1" >/dev/null 2>&1 || bench_fail "unzip -t finds $1 broken"
}
bench_check_files() {
  local n
  n=$(find "$1" -type f -size +0 2>/dev/null | wc -l)
  [[ $n == "$2" ]] || bench_fail "$1 holds $n files that are not empty, not $2"
}
bench_check_media() {
  bench_check_file "$1" || return 1
  local error d
  error=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$1" 2>&1 >/dev/null) &&
    [[ -n $(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$1") ]] ||
    bench_fail "ffprobe finds no stream in $1${error:+: $error}" || return 1
  # From the first packet's start to the last one's end: the container's own figure is only
  # an estimate in raw AMR, AAC and MP3 streams.
  d=$(ffprobe -v error -show_entries packet=pts_time,duration_time -of csv=p=0 "$1" |
    awk -F, '$1 != "N/A" { s = $1 + 0; e = s + $2; if (!n++ || s < lo) lo = s; if (e > hi) hi = e }
      END { if (n) printf "%.3f", hi - lo }')
  awk -v d="$d" -v s="$2" 'BEGIN { t = s * 0.01; if (t < 0.5) t = 0.5
    exit !(d != "" && d - s <= t && s - d <= t) }' ||
    bench_fail "$1 lasts ${d:-no time}, not $2 s"
}
bench_check_image() {
  bench_check_file "$1" || return 1
  local size errors
  if [[ $1 == *.v ]]; then
    size="$(vipsheader -f width "$1" 2>/dev/null)x$(vipsheader -f height "$1" 2>/dev/null)"
    errors=$(vips avg "$1" 2>&1 >/dev/null) || errors=${errors:-vips cannot read it}
  else
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height \
      -of csv=p=0:s=x "$1" 2>/dev/null)
    errors=$(ffmpeg -nostdin -v error -i "$1" -f null - 2>&1) ||
      errors=${errors:-ffmpeg cannot decode it}
  fi
  [[ $size == "$2" ]] || bench_fail "$1 is ${size:-no image}, not $2" || return 1
  [[ -z $errors ]] || bench_fail "$1 does not decode cleanly: $(head -1 <<<"$errors")"
}
bench_check_stdout() {
  grep -Eq -- "$1" "$bench_out" || bench_fail "its output has no line matching $1"
}
bench_check_stderr() {
  grep -Eq -- "$1" "$bench_err" || bench_fail "its stderr has no line matching $1"
}
bench_check_not_stdout() {
  ! grep -Eq -- "$1" "$bench_out" || bench_fail "its output has a line matching $1"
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

# `report_row WIDTH NAME SECONDS KILOBYTES` prints one row of a "time (s)" / "peak RSS (MB)" table;
# `report_head WIDTH FIRST` its head; `report_cmd WIDTH LABEL NAME` the row of NAME's medians.
report_head() { printf "%-$1s %10s %14s\n" "$2" "time (s)" "peak RSS (MB)"; }
report_row() {
  printf "%-$1s %10s %14s\n" "$2" "$3" "$(awk -v k="$4" 'BEGIN{printf "%.1f", k/1024}')"
}
report_cmd() {
  local t c m
  read -r t c m _ <<<"$(bench_median "$3")"
  report_row "$1" "$2" "$t" "$m"
}

# `report_ratio OURS_S OURS_KB THEIRS_S THEIRS_KB NAME` prints both ratios, ours over theirs;
# `report_vs OURS THEIRS LABEL` the same of two named commands' medians.
report_ratio() {
  awk -v a="$1" -v b="$3" -v c="$2" -v d="$4" -v n="$5" 'BEGIN {
    if (b > 0) printf "time ratio (ours / %s): %.2f\n", n, a / b
    if (d > 0) printf "memory ratio (ours / %s): %.2f\n", n, c / d }'
}
report_vs() {
  local ot om tt tm
  read -r ot _ om _ <<<"$(bench_median "$1")"
  read -r tt _ tm _ <<<"$(bench_median "$2")"
  report_ratio "$ot" "$om" "$tt" "$tm" "$3"
}
