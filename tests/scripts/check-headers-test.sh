#!/usr/bin/env bash
# The header check passes headers that compile alone, fails one that uses a class its includes
# only declare, and reuses a pass only while the header and what it includes are unchanged.
#   check-headers-test.sh COMPILER
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-headers.sh"
compiler="${1:-clang++}"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
export OMVI_CHECK_CACHE="$tree/cache" OMVI_CHECK_JOBS=2
cd "$tree"
mkdir -p src/shapes src/views build
git init -q src

cat >src/shapes/Size.h <<'EOF'
#pragma once
struct Size { int width = 0, height = 0; };
EOF
cat >src/shapes/Shape.h <<'EOF'
#pragma once
#include "shapes/Size.h"
class Shape { public: Size size; };
EOF
cat >src/shapes/Forward.h <<'EOF'
#pragma once
class Shape;
EOF
cat >src/views/View.h <<'EOF'
#pragma once
#include "shapes/Shape.h"
inline int width(const Shape& shape) { return shape.size.width; }
EOF
echo '#include "shapes/Shape.h"' >src/shapes/Shape.cpp
echo '#include "views/View.h"' >src/views/View.cpp
# As the build writes it: the views in a unity unit, the shapes file by file.
mkdir -p build/Unity
echo "#include \"$tree/src/views/View.cpp\"" >build/Unity/unity_0_cxx.cxx
cat >build/compile_commands.json <<EOF
[
{"directory": "$tree/build", "file": "$tree/src/shapes/Shape.cpp",
 "command": "$compiler -I$tree/src -std=c++20 -Wall -Werror -o shape.o -c $tree/src/shapes/Shape.cpp"},
{"directory": "$tree/build", "file": "$tree/build/Unity/unity_0_cxx.cxx",
 "command": "$compiler -I$tree/src -std=c++20 -Wall -Werror -o views.o -c $tree/build/Unity/unity_0_cxx.cxx"}
]
EOF

run() {  # run PASS|FAIL NAME [PATTERN]: the check's result, and a line its output must have
  local out status=0 wrong=0
  out="$(bash "$check" --root src build "${folders[@]}" 2>&1)" || status=$?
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
folders=(shapes views)

run PASS "headers that compile alone" "4 files, 0 unchanged since they passed, 4 checked, 0 failed"
run PASS "a second run reuses every pass" "4 files, 4 unchanged since they passed, 0 checked"

sed -i 's|"shapes/Shape.h"|"shapes/Forward.h"|' src/views/View.h
run FAIL "a header using a class its include only declares" "^  views/View.h$"
run FAIL "a failure is not remembered" "1 checked, 1 failed"

sed -i 's|"shapes/Forward.h"|"shapes/Shape.h"|' src/views/View.h
run PASS "the header mended"
# Shape.h itself still compiles without Size.h (the class is only declared), but View.h, whose
# text is unchanged, uses the size through it and must be checked again.
printf '#pragma once\nstruct Size;\nclass Shape { public: Size* size; };\n' >src/shapes/Shape.h
run FAIL "an include that changes under an unchanged header" "^  views/View.h$"

cp src/shapes/Size.h src/shapes/Shape.h
mkdir -p src/other
echo '#pragma once' >src/other/Lost.h
folders=(other)
run FAIL "a header no target compiles" "^  other/Lost.h$"
