#!/usr/bin/env bash
# Installs what is needed, builds hostapp as CI builds it (the optimised `release` preset, which
# scripts/test.sh builds and whose suite plays every example) and plays an example page script
# (default: examples/hello.jsonl); further arguments go to hostapp, e.g.
#   bash scripts/run-example.sh examples/gallery-pick.jsonl --manual-clock --device examples/gallery.json
# Safe to repeat.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/omvi-ccache}"
script="${1:-examples/hello.jsonl}"
shift || true
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target hostapp
exec build/release/app/hostapp "$@" "$script"
