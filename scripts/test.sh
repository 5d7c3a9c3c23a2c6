#!/usr/bin/env bash
# Installs what is needed, then builds every target and runs the whole test suite in each of the
# two configurations CI proves: `release` (optimised, as users build it, benchmarks and labs
# included) and `asan` (AddressSanitizer and UndefinedBehaviorSanitizer). Each goes on after the
# other fails, and the summary names the configuration of every failure. After the `release`
# build it runs the README's first command (scripts/run-example.sh, which plays examples/hello.jsonl
# on that build) as a user would. Safe to repeat; the compiler cache lives outside the clone.
#   OMVI_PRESETS="asan"  runs one configuration only.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/omvi-ccache}"
presets="${OMVI_PRESETS:-${OMVI_PRESET:-release asan}}"
jobs="$(nproc)"
# One test more than there are cores: many tests wait a while on children, servers and files, and
# with one test per core the cores stood idle for a tenth of a run.
test_jobs=$((jobs + 1))

failures=()
for preset in $presets; do
  echo "test.sh: $preset: configuring and building" >&2
  if ! cmake --preset "$preset" >/dev/null; then
    failures+=("$preset: configuration failed")
    continue
  fi
  if ! cmake --build --preset "$preset" -j "$jobs"; then
    failures+=("$preset: build failed")
    continue
  fi
  if [[ $preset == release ]]; then
    echo "test.sh: release: the README's first command, scripts/run-example.sh" >&2
    if ! bash scripts/run-example.sh >/dev/null; then
      failures+=("release: scripts/run-example.sh (the README's first command) failed")
    fi
  fi
  # The sanitizer run leaves to the optimised one the load tests (they measure the memory and
  # scale users get, and take a fifth of the sanitizer suite's time) and the checks that read only
  # the sources; a configuration run alone runs everything.
  exclude=()
  if [[ $preset == asan && " $presets " == *" release "* ]]; then
    exclude=(-LE '^(load|source)$')
  fi
  echo "test.sh: $preset: running the suite ${exclude[*]}" >&2
  if ! ctest --preset "$preset" -j "$test_jobs" "${exclude[@]}"; then
    failures+=("$preset: tests failed (the list above, after \"The following tests FAILED\")")
  fi
done

if ((${#failures[@]})); then
  printf 'test.sh: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "test.sh: every configuration built and passed: $presets" >&2
