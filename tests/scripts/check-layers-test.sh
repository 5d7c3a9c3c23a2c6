#!/usr/bin/env bash
# The layer check passes a tree that keeps the rules and fails each kind of broken include.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
folders=(platform/base runtime/core runtime/bridge editor/toolkit editor/photo editor/video plugins/a plugins/b app)

fresh() {
  rm -rf "$tree"/*
  for folder in "${folders[@]}"; do
    mkdir -p "$tree/$folder"
    echo '#pragma once' >"$tree/$folder/X.h"
  done
  mkdir -p "$tree/bench/b" "$tree/tests/support"
  echo '#include "platform/base/X.h"' >"$tree/runtime/core/Y.cpp"
  echo '#include "runtime/core/X.h"' >"$tree/plugins/a/Y.cpp"
  echo '#include "plugins/a/X.h"' >"$tree/app/Y.cpp"
  echo '#include "editor/toolkit/X.h"' >"$tree/editor/photo/Y.cpp"
  echo '#include "editor/toolkit/X.h"' >"$tree/editor/video/Y.cpp"
  echo '#include "plugins/b/X.h"' >"$tree/bench/b/Bench.cpp"
}

expect() {  # expect PASS|FAIL NAME
  local out status=0
  out="$(bash "$check" --root "$tree" "${folders[@]}" 2>&1)" || status=$?
  if [[ "$1" == PASS && $status -ne 0 ]] || [[ "$1" == FAIL && $status -ne 1 ]]; then
    echo "FAILED: $2 (exit $status)"
    echo "$out"
    exit 1
  fi
  echo "ok: $2"
}

fresh
expect PASS "a tree that keeps the rules"
fresh
echo '#include "runtime/core/X.h"' >>"$tree/platform/base/Z.cpp"
expect FAIL "a lower layer including a higher one"
fresh
echo '#include "plugins/b/X.h"' >>"$tree/plugins/a/Y.cpp"
expect FAIL "one plug-in including another"
fresh
echo '#include "editor/photo/X.h"' >>"$tree/editor/video/Y.cpp"
expect FAIL "the video editor including the photo editor"
fresh
echo '#include "runtime/bridge/X.h"' >>"$tree/plugins/a/Y.cpp"
expect FAIL "a plug-in including the page bridge"
fresh
echo '#include "tests/support/X.h"' >>"$tree/bench/b/Bench.cpp"
expect FAIL "a benchmark including test code"
fresh
echo '#include "platform/photos/X.h"' >>"$tree/runtime/core/Y.cpp"
expect FAIL "an include of a folder that is not built"
