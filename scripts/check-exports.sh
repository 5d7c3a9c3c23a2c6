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

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# One nm per library, a process per core: the sanitizer build's libraries are large.
list_symbols() {  # list_symbols INDEX LIBRARY
  local table
  case "$2" in
    *.a) table="$(nm --defined-only --extern-only "$2")" ;;
    *) table="$(nm -D --defined-only "$2")" ;;
  esac || { echo "check-exports: cannot read $2" >&2; exit 2; }
  awk -v lib="$(basename "$2")" 'NF >= 3 && $2 !~ /^[WwVvu]$/ { print $3, lib }' <<<"$table" \
    >"$work/$1"
}
export -f list_symbols
export work
for i in "${!libs[@]}"; do printf '%s\0%s\0' "$i" "${libs[$i]}"; done |
  xargs -0 -n 2 -P "$(nproc)" bash -c 'list_symbols "$@"' _ || exit 2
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
