#!/usr/bin/env bash
# Installs what is needed, builds hostapp and plays an example page script (default:
# examples/hello.jsonl); further arguments go to hostapp, e.g.
#   bash scripts/run-example.sh examples/gallery-pick.jsonl --manual-clock --device examples/gallery.json
# Safe to repeat.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/omvi-ccache}"
script="${1:-examples/hello.jsonl}"
shift || true
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target hostapp
exec build/dev/app/hostapp "$@" "$script"
