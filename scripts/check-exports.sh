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

symbols="$(mktemp)"
trap 'rm -f "$symbols"' EXIT
for lib in "${libs[@]}"; do
  case "$lib" in
    *.a) table="$(nm --defined-only --extern-only "$lib")" ;;
    *) table="$(nm -D --defined-only "$lib")" ;;
  esac || { echo "check-exports: cannot read $lib" >&2; exit 2; }
  awk -v lib="$(basename "$lib")" 'NF >= 3 && $2 !~ /^[WwVvu]$/ { print $3, lib }' <<<"$table" >>"$symbols"
done

sort "$symbols" |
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
