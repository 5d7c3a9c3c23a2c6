#!/usr/bin/env bash
# Builds one libFuzzer target with clang and runs it for a while:
#   bash scripts/fuzz.sh image_decoders_fuzz 240 [extra libFuzzer flags]
# Corpus and findings stay in build/fuzz/<target>/; tests/fuzz/seeds/<target>/ starts the corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?fuzz target name, e.g. image_decoders_fuzz}"
seconds="${2:-60}"
shift $(( $# >= 2 ? 2 : 1 ))
bash scripts/setup.sh
# clang 16 or later: the runtime uses std::source_location, which clang 14 lacks.
if ! command -v clang++-16 >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang-16 \
    libclang-rt-16-dev >/dev/null
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/omvi-ccache}"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMVI_FUZZ=ON \
  -DOMVI_BUILD_TESTS=OFF -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
cmake --build build/fuzz --target "$target" -j "$(nproc)"
mkdir -p "build/fuzz/$target/corpus"
# Formats with a header and offset tables are out of reach from empty inputs: start from real ones.
if [ -d "tests/fuzz/seeds/$target" ]; then
  cp -n "tests/fuzz/seeds/$target"/* "build/fuzz/$target/corpus/"
fi
cd "build/fuzz/$target"
../tests/fuzz/"$target" corpus -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 "$@"
