#!/usr/bin/env bash
# Checks that every header compiles on its own: a file that uses a class includes its header
# instead of counting on what came before it in a unit. Each header is compiled alone with the
# flags of the target that builds its folder, precompiled header included: a missing include of
# the standard library or JSON that header covers passes, since every build has it.
#
#   scripts/check-headers.sh [--root DIR] BUILD_DIR FOLDER...
#
# BUILD_DIR is a configured and built tree (its compile_commands.json and precompiled headers).
# Headers whose text and included project headers are unchanged since they last passed are not
# compiled again (scripts/per-file-check.sh). Prints each failing header's errors, exits 1.
set -euo pipefail

# One clang-check process parses a batch of headers: starting clang and reading the precompiled
# header cost several times the parse of a small header.
tool="$(command -v clang-check-14 || command -v clang-check || true)"
[[ -n "$tool" ]] || { echo "check-headers: no clang-check (scripts/setup.sh installs it)" >&2; exit 2; }

check_headers() {  # check_headers LIST COMPILER ARGUMENT...
  local list="$1" stubs header n=0 out status=0
  shift 2
  stubs="$(mktemp -d "$PER_FILE_FAILED.XXXX")"
  while read -r header; do
    printf '#include "%s"\n' "$header" >"$stubs/$((++n))-$(basename "$header").cpp"
  done <"$list"
  out="$("$CHECK_HEADERS_TOOL" "$stubs"/*.cpp -- "$@" 2>&1)" || status=$?
  printf '%s\n' "$out"
  # "Error while processing <stub>." names each header that failed.
  sed -nE "s|^Error while processing $stubs/([0-9]+)-.*|\\1|p" <<<"$out" |
    while read -r n; do sed -n "${n}p" "$list"; done >"$PER_FILE_FAILED"
  return "$status"
}

source "$(dirname "$0")/per-file-check.sh"
export CHECK_HEADERS_TOOL="$tool"
PER_FILE_KEY="$(cat "$0"; "$tool" --version)"
per_file_main check-headers check_headers '\.(h|hpp)$' "$@"
