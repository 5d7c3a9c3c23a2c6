# Sourced by the comparison scripts. `measure CMD...` prints "seconds kilobytes": the medians of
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
