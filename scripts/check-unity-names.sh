#!/usr/bin/env bash
# Checks that the sources of one library never define the same name twice at file level.
#
#   scripts/check-unity-names.sh [--root DIR] FOLDER...
#
# A library's sources are compiled several to a unit, in batches that shift whenever a source is
# added, so two file-local helpers of one name either stop the build or, as overloads, quietly
# take each other's calls. For each FOLDER (its .cpp files, subfolders included) this lists every
# function, constant or type defined at column 0 without a class qualifier, in one namespace, in
# more than one file.
# Prints each clash and exits 1 when there is one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/check-cache.sh"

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

for folder in "$@"; do
  [[ -d "$folder" ]] || { echo "check-unity-names: no folder $folder" >&2; exit 2; }
done

# A folder that passed is remembered outside the checkout (OMVI_CHECK_CACHE, as for the other
# source checks) with the hash of this script and its sources' paths and hashes; it is read again
# only when that text changes. One find and one sha256sum for all folders: processes are what a
# run mostly costs.
script_hash="$(sha256sum <"${BASH_SOURCE[0]}")"
cache="$(check_cache_dir unity-names)"
mkdir -p "$cache"
declare -A hash_of=()
while read -r hash file; do hash_of[$file]=$hash; done < <(
  find "$@" -name '*.cpp' -print0 | sort -zu | xargs -0 -r sha256sum)
mapfile -t all < <(printf '%s\n' "${!hash_of[@]}" | sort)

status=0
for folder in "$@"; do
  sources=()
  for file in "${all[@]}"; do
    [[ "$file" == "$folder"/* ]] && sources+=("$file")
  done
  [[ ${#sources[@]} -gt 1 ]] || continue
  stamp="$script_hash"
  for file in "${sources[@]}"; do stamp+=$'\n'"${hash_of[$file]} $file"; done
  record="$cache/${folder//\//%}"
  [[ -f "$record" && "$(<"$record")" == "$stamp" ]] && continue
  clashes="$(awk '
    FNR == 1 { delete seen; depth = 0; scope[0] = "" }
    # Names in different named namespaces do not meet; an anonymous one adds nothing.
    /^namespace [A-Za-z_][A-Za-z0-9_:]* *\{/ {
      name = $2; depth++; scope[depth] = scope[depth - 1] "::" name; next
    }
    /^namespace *\{/ { depth++; scope[depth] = scope[depth - 1]; next }
    /^\} *\/\/ *namespace/ { if (depth > 0) depth--; next }
    function note(name,   key) {
      if (name == "" || name == "operator" || name == "main") return
      key = scope[depth] "::" name
      if ((FILENAME SUBSEP key) in seen) return
      seen[FILENAME SUBSEP key] = 1
      files[key] = files[key] " " FILENAME
      count[key]++
    }
    # Types: struct, class, enum or union definitions (not forward declarations, not members
    # defined out of their class).
    match($0, /^(struct|class|union|enum class|enum) [A-Za-z_][A-Za-z0-9_]*( final)? *(\{|:([^:]|$))/) {
      line = $0; sub(/^(struct|class|union|enum class|enum) /, "", line); sub(/[^A-Za-z0-9_].*/, "", line)
      note(line); next
    }
    # Constants and variables.
    match($0, /^(static |inline |thread_local )*(constexpr|const|std::atomic)[^=(;]*[ *&][A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])? *(=|\{)/) {
      line = substr($0, 1, RLENGTH); sub(/(\[[^]]*\])? *(=|\{)$/, "", line); sub(/.*[ *&]/, "", line)
      note(line); next
    }
    # Function definitions whose signature ends the line with its opening brace.
    /^[A-Za-z_]/ && !/^(return|using|namespace|typedef|template|else|case|default|extern|#)/ &&
        match($0, /[ *&][A-Za-z_][A-Za-z0-9_]*\(/) && /(\)|const|noexcept|override) *\{( .*\})? *$/ {
      head = substr($0, 1, RSTART + RLENGTH - 2)
      if (head ~ /::[A-Za-z_][A-Za-z0-9_]*$/ || head ~ /[=(]/) next
      name = substr($0, RSTART + 1, RLENGTH - 2)
      note(name)
    }
    END { for (key in count) if (count[key] > 1) print substr(key, 3) ":" files[key] }
  ' "${sources[@]}" | sort)"
  if [[ -n "$clashes" ]]; then
    while IFS= read -r clash; do echo "$folder: ${clash}"; done <<<"$clashes"
    status=1
  else
    printf '%s' "$stamp" >"$record.$$" && mv "$record.$$" "$record"
  fi
done
exit $status
