#!/usr/bin/env bash
# Checks the include rules between the library folders.
#
#   scripts/check-layers.sh [--root DIR] FOLDER...
#
# FOLDERs are the library folders from the bottom layer up (OMVI_FOLDERS of CMakeLists.txt; the
# test suite passes them). A file in one folder may include headers of its own folder and of the
# folders before it, never of a later one; a plug-in never includes another plug-in nor the page
# bridge; an editor never includes another editor, only the toolkit below them; no library and no
# benchmark includes anything under tests/. Prints each offending line
# and exits 1 when there is one.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
if [[ "${1:-}" == "--root" ]]; then
  root="$2"
  shift 2
fi
if [[ $# -eq 0 ]]; then
  echo "usage: $0 [--root DIR] FOLDER..." >&2
  exit 2
fi
cd "$root"

dirs=()
for folder in "$@"; do
  [[ -d "$folder" ]] || { echo "check-layers: no folder $folder" >&2; exit 2; }
  dirs+=("$folder")
done
[[ -d bench ]] && dirs+=(bench)

# file:line:#include "path"  ->  judged against the folder list, longest folder prefix first.
grep -rnH --include='*.h' --include='*.cpp' --include='*.in' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' \
    "${dirs[@]}" |
  awk -v folders="$*" '
    BEGIN {
      n = split(folders, list, " ")
      for (i = 1; i <= n; i++) rank[list[i]] = i
    }
    function owner(path,    best, f) {
      best = ""
      for (f in rank) {
        if (index(path, f "/") == 1 && length(f) > length(best)) best = f
      }
      return best
    }
    {
      split($0, parts, ":")
      file = parts[1]
      line = parts[2]
      match($0, /"[^"]+"/)
      target = substr($0, RSTART + 1, RLENGTH - 2)
      from = owner(file)
      if (from == "" && index(file, "bench/") == 1) from = "bench"
      if (target !~ /\//) next                      # a header beside the file
      problem = ""
      to = owner(target)
      if (index(target, "tests/") == 1) {
        problem = "includes test code"
      } else if (to == "") {
        top = target
        sub(/\/.*/, "", top)
        if (top ~ /^(platform|runtime|plugins|app|picker|editor|widget-module)$/) {
          problem = "includes a folder that is not a library of the build"
        }
      } else if (from != "bench") {
        if (rank[to] > rank[from]) {
          problem = "includes the higher layer " to
        } else if (from != to && from ~ /^plugins\// && to ~ /^plugins\//) {
          problem = "includes another plug-in (" to "); reach it by name through the registry"
        } else if (from != to && from ~ /^editor\// && to ~ /^editor\// && to != "editor/toolkit") {
          problem = "includes another editor (" to "); the editors share only editor/toolkit"
        } else if (from ~ /^plugins\// && to == "runtime/bridge") {
          problem = "includes the page bridge, which only the app uses"
        }
      }
      if (problem != "") {
        printf "%s:%s: %s: \"%s\"\n", file, line, problem, target
        bad++
      }
    }
    END {
      if (bad) {
        printf "check-layers: %d include(s) break the layer rules\n", bad
        exit 1
      }
    }'
