#!/usr/bin/env bash
# The format check passes a formatted tree and fails one with a misformatted tracked file.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
check="$repo/scripts/check-format.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
cp "$repo/.clang-format" "$tree/"
git -C "$tree" init -q
printf 'int answer() { return 42; }\n' >"$tree/A.cpp"
git -C "$tree" add .clang-format A.cpp

expect() {  # expect PASS|FAIL NAME
  local out status=0
  out="$(bash "$check" "$tree" 2>&1)" || status=$?
  if [[ "$1" == PASS && $status -ne 0 ]] || [[ "$1" == FAIL && $status -ne 1 ]]; then
    echo "FAILED: $2 (exit $status)"
    echo "$out"
    exit 1
  fi
  echo "ok: $2"
}

expect PASS "a formatted tree"
printf 'int   answer( ) {return 42;}\n' >"$tree/B.h"
expect PASS "an untracked misformatted file is not the tree's"
git -C "$tree" add B.h
expect FAIL "a tracked misformatted header"
