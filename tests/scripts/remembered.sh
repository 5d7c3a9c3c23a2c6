#!/usr/bin/env bash
# Runs the test of a source check unless it passed before with the same inputs. Such a test builds a
# small tree of its own and runs the check on it, so its result depends only on the checks' scripts
# and its own, .clang-format, its command line and the tools' versions: a second run of an
# unchanged tree need not build its fixtures again. Passes are kept outside the checkout, as the
# checks keep theirs (OMVI_CHECK_CACHE); a failure is never kept.
#
#   tests/scripts/remembered.sh TOOL... -- COMMAND [ARG...]
#
# TOOLs are the programs the test and its check run besides bash: their paths and --version
# outputs are part of the key.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
source "$repo/scripts/check-cache.sh"
tools=(bash)
while [[ $# -gt 0 && "$1" != -- ]]; do
  tools+=("$1")
  shift
done
if [[ $# -lt 2 ]]; then
  echo "usage: $0 TOOL... -- COMMAND [ARG...]" >&2
  exit 2
fi
shift

key="$(
  {
    printf '%s\0' "$@"
    cd "$repo"
    find scripts tests/scripts -type f -print0 | sort -z | xargs -0 sha256sum
    sha256sum .clang-format
    for tool in "${tools[@]}"; do
      command -v "$tool" || echo "$tool: not installed"
      "$tool" --version 2>&1 || true
    done
  } | sha256sum | cut -c1-64
)"
cache="$(check_cache_dir check-tests)"
if [[ -e "$cache/$key" ]]; then
  echo "passed before with these scripts and tools (${key:0:12}); not run again"
  exit 0
fi
"$@"
mkdir -p "$cache"
: >"$cache/$key"
