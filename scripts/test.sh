#!/usr/bin/env bash
# Installs what is needed, builds under AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# the whole test suite. Safe to repeat; the compiler cache lives outside the clone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/omvi-ccache}"
preset="${OMVI_PRESET:-asan}"
jobs="$(nproc)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
