#!/usr/bin/env bash
# Checks that no symbol is defined by two of our shared libraries: with two bodies, which one runs
# depends on the order the libraries were loaded in.
#
#   scripts/check-exports.sh LIBDIR
#
# Looks at the dynamic symbols every LIBDIR/*.so defines. Weak symbols and vague linkage (inline
# functions, template instances, vtables: nm's W, V, u and their lower-case forms) may legally come
# from several libraries and are left out. Prints each symbol defined twice with its libraries and
# exits 1 when there is one.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 LIBDIR" >&2
  exit 2
fi
shopt -s nullglob
libs=("$1"/*.so)
if [[ ${#libs[@]} -eq 0 ]]; then
  echo "check-exports: no shared library in $1" >&2
  exit 2
fi

symbols="$(mktemp)"
trap 'rm -f "$symbols"' EXIT
for lib in "${libs[@]}"; do
  table="$(nm -D --defined-only "$lib")" || { echo "check-exports: cannot read $lib" >&2; exit 2; }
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
