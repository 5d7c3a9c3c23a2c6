#!/usr/bin/env bash
# Checks that every C and C++ source under git matches the repository's .clang-format.
#
#   scripts/check-format.sh [ROOT]
#
# ROOT (default: the repository) is a git work tree; its tracked *.h, *.c and *.cpp files are
# checked. Prints each file that differs and exits 1 when there is one; `clang-format -i FILE` mends it.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/check-cache.sh"
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 2; }
cd "$root"
mapfile -t files < <(git ls-files -- '*.h' '*.c' '*.cpp')
if [[ ${#files[@]} -eq 0 ]]; then
  echo "check-format: no source under git in $root" >&2
  exit 2
fi

# A file that passed is remembered outside the checkout by the hash of its bytes, clang-format's
# version and .clang-format (OMVI_CHECK_CACHE, as for the other source checks), so that a later
# run formats only what changed.
key="$({ clang-format --version; cat .clang-format 2>/dev/null || true; } | sha256sum | cut -c1-64)"
cache="$(check_cache_dir "format/$key")"
mkdir -p "$cache"
declare -A hash_of=()
todo=()
while read -r hash file; do
  hash_of[$file]=$hash
  [[ -e "$cache/$hash" ]] || todo+=("$file")
done < <(printf '%s\0' "${files[@]}" | xargs -0 sha256sum)
((${#todo[@]})) || exit 0

# One clang-format over the rest, a process per core; it names each line that would change.
report="$(printf '%s\0' "${todo[@]}" |
  xargs -0 -n 100 -P "$(nproc)" clang-format --dry-run -Werror 2>&1 || true)"
mapfile -t bad < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error: code should be clang-formatted' <<<"$report" |
  cut -d: -f1 | sort -u)
if ((${#bad[@]})); then
  printf '%s does not match .clang-format\n' "${bad[@]}"
  echo "check-format: ${#bad[@]} of ${#files[@]} files differ; clang-format -i mends them" >&2
  exit 1
fi
if [[ -n "$report" ]]; then  # clang-format failed for another reason (a file it cannot read)
  echo "$report" >&2
  exit 2
fi
for file in "${todo[@]}"; do : >"$cache/${hash_of[$file]}"; done
