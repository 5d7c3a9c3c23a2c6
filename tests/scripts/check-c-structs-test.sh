#!/usr/bin/env bash
# The C struct check fails a C library's struct declared without an initialiser (a local named
# through its typedef, as FFmpeg's and zlib's are, or a member) and passes it zeroed.
#   check-c-structs-test.sh COMPILER
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-c-structs.sh"
compiler="${1:-clang++}"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
export OMVI_CHECK_CACHE="$tree/cache" OMVI_CHECK_JOBS=2
cd "$tree"
mkdir -p src/codec src/plain build
git init -q src

# A file is read only where a line may declare one: a struct of our own is not the check's
# business, and a name that is no struct after all passes.
cat >src/plain/Plain.cpp <<'EOF'
struct Pair { int a, b; };
int plain() { Pair pair; pair.a = pair.b = 1; return pair.a; }
EOF
cat >src/codec/Count.cpp <<'EOF'
#include <zlib.h>
uLong count() { uLong n; n = zlibVersion() ? 1 : 0; return n; }
EOF
cat >src/codec/Holder.h <<'EOF'
#pragma once
#include <zlib.h>
struct Holder {
  z_stream stream{};
};
EOF
cat >src/codec/Inflate.cpp <<'EOF'
#include <sys/stat.h>
#include "codec/Holder.h"
int inflateSize(const char* path) {
  z_stream stream{};
  struct stat st{};
  Holder holder;
  return inflateInit(&stream) + stat(path, &st) + inflateInit(&holder.stream);
}
EOF
cat >build/compile_commands.json <<EOF
[
{"directory": "$tree/build", "file": "$tree/src/codec/Inflate.cpp",
 "command": "$compiler -I$tree/src -std=c++20 -o inflate.o -c $tree/src/codec/Inflate.cpp"},
{"directory": "$tree/build", "file": "$tree/src/codec/Count.cpp",
 "command": "$compiler -I$tree/src -std=c++20 -o count.o -c $tree/src/codec/Count.cpp"},
{"directory": "$tree/build", "file": "$tree/src/plain/Plain.cpp",
 "command": "$compiler -I$tree/src -std=c++20 -o plain.o -c $tree/src/plain/Plain.cpp"}
]
EOF

run() {  # run PASS|FAIL NAME [PATTERN]: the check's result, and a line its output must have
  local out status=0 wrong=0
  out="$(bash "$check" --root src build codec plain 2>&1)" || status=$?
  [[ "$1" == PASS && $status -ne 0 ]] && wrong=1
  [[ "$1" == FAIL && $status -ne 1 ]] && wrong=1
  [[ -n "${3:-}" ]] && ! grep -qE "$3" <<<"$out" && wrong=1
  if ((wrong)); then
    echo "FAILED: $2 (exit $status)"
    echo "$out"
    exit 1
  fi
  echo "ok: $2"
}

run PASS "zeroed structs; only a file that may declare one is read" "1 files, 0 unchanged"
run PASS "a second run reuses the pass" "1 files, 1 unchanged"

sed -i 's/z_stream stream{};/z_stream stream;/' src/codec/Inflate.cpp
run FAIL "a local named through its typedef" "Inflate.cpp:4:3: left uninitialised: z_stream stream;"
sed -i 's/z_stream stream;/z_stream stream{};/; s/struct stat st{};/struct stat st;/' src/codec/Inflate.cpp
run FAIL "a local named by its struct tag" "Inflate.cpp:5:3: left uninitialised: struct stat st;"
sed -i 's/struct stat st;/struct stat st{};/' src/codec/Inflate.cpp
# Only the header changes: the source that includes it is read again.
sed -i 's/z_stream stream{};/z_stream stream;/' src/codec/Holder.h
run FAIL "a member" "Holder.h:4:3: left uninitialised: z_stream stream;"
sed -i 's/z_stream stream;/z_stream stream{};/' src/codec/Holder.h
echo 'int broken = undeclared;' >>src/codec/Count.cpp
run FAIL "a source that does not compile" "undeclared identifier"
