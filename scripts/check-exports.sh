#!/usr/bin/env bash
# Checks that no symbol is defined by two of our libraries: with two bodies, which one runs depends
# on the order the libraries were loaded in (shared) or named to the linker (static).
#
#   scripts/check-exports.sh LIBDIR | LIBRARY...
#
# Looks at the symbols every LIBDIR/*.so (dynamic symbols), or every named .so or .a (external
# symbols), defines. Weak symbols and vague linkage (inline functions, template instances, vtables:
# nm's W, V, u and their lower-case forms) may legally come from several libraries and are left
# out. Prints each symbol defined twice with its libraries and exits 1 when there is one.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 LIBDIR | LIBRARY..." >&2
  exit 2
fi
shopt -s nullglob
if [[ $# -eq 1 && -d "$1" ]]; then
  libs=("$1"/*.so)
else
  libs=("$@")
fi
if [[ ${#libs[@]} -eq 0 ]]; then
  echo "check-exports: no shared library in $1" >&2
  exit 2
fi

for lib in "${libs[@]}"; do
  [[ -r "$lib" ]] || { echo "check-exports: cannot read $lib" >&2; exit 2; }
  # Each line of nm's names its library before a colon.
  [[ "$lib" != *:* ]] || { echo "check-exports: a library's path may not hold ':' ($lib)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# nm takes longer to start than to read one of our libraries: one nm per core, each over its share
# of them, every line naming its library (-A).
list_symbols() {  # list_symbols LIBRARY...
  set -o pipefail
  local shared=() archives=() lib
  for lib; do
    case "$lib" in
      *.a) archives+=("$lib") ;;
      *) shared+=("$lib") ;;
    esac
  done
  {
    if ((${#shared[@]})); then nm -A -D --defined-only "${shared[@]}"; fi
    if ((${#archives[@]})); then nm -A --defined-only --extern-only "${archives[@]}"; fi
  } | awk 'NF >= 3 && $2 !~ /^[WwVvu]$/ {
        split($1, at, ":")
        n = split(at[1], path, "/")
        print $3, path[n]
      }' >"$(mktemp -p "$work")" || { echo "check-exports: cannot read $*" >&2; exit 2; }
}
export -f list_symbols
export work
cores="$(nproc)"
share=$(((${#libs[@]} + cores - 1) / cores))
printf '%s\0' "${libs[@]}" | xargs -0 -n "$share" -P "$cores" bash -c 'list_symbols "$@"' _ || exit 2
cat "$work"/* |
  sort |
  awk '
    $1 == last { libs = libs " " $2; count++; next }
    { report(); last = $1; libs = $2; count = 1 }
    function report() {
      if (count > 1) {
        printf "%s: defined in %s\n", last, libs
        bad++
      }
    }
    END {
      report()
      if (bad) {
        printf "check-exports: %d symbol(s) defined by more than one library\n", bad
        exit 1
      }
    }'
