#!/usr/bin/env bash
# The export check passes libraries that share only inline and template code and fails two
# libraries that both define one function.
#
#   check-exports-test.sh CXX
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-exports.sh"
cxx="${1:-c++}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

library() {  # library NAME SOURCE
  printf '%s\n' "$2" >"$dir/$1.cpp"
  "$cxx" -shared -fPIC -o "$dir/lib$1.so" "$dir/$1.cpp"
}

expect() {  # expect PASS|FAIL NAME
  local out status=0
  out="$(bash "$check" "$dir" 2>&1)" || status=$?
  if [[ "$1" == PASS && $status -ne 0 ]] || [[ "$1" == FAIL && $status -ne 1 ]]; then
    echo "FAILED: $2 (exit $status)"
    echo "$out"
    exit 1
  fi
  echo "ok: $2"
}

shared='
struct Tool { virtual ~Tool() = default; static int twice(int v) { return 2 * v; } };
template <class T> T half(T v) { return v / 2; }'
library a "$shared
int fromA() { Tool t; return Tool::twice(1) + half(4); }
int countA = 1;"
library b "$shared
int fromB() { Tool t; return Tool::twice(2) + half(8); }
int countB = 2;"
expect PASS "libraries sharing only inline and template code"

library c "struct Font { static int load(); }; int Font::load() { return 3; }"
library d "struct Font { static int load(); }; int Font::load() { return 4; }"
out="$(bash "$check" "$dir" 2>&1)" && { echo "FAILED: one function defined by two libraries"; exit 1; }
grep -q '_ZN4Font4loadEv: defined in libc.so libd.so' <<<"$out" || { echo "FAILED: wrong report"; echo "$out"; exit 1; }
echo "ok: one function defined by two libraries"
rm "$dir/libd.so"

library e "int shared_count = 5;"
library f "int shared_count = 6;"
expect FAIL "one variable defined by two libraries"
rm "$dir"/lib[ef].so
expect PASS "each definition once again"

# Static archives, named one by one as a static build lists them.
archive() {  # archive NAME SOURCE
  printf '%s\n' "$2" >"$dir/$1.cpp"
  "$cxx" -c -o "$dir/$1.o" "$dir/$1.cpp"
  ar rcs "$dir/lib$1.a" "$dir/$1.o"
}
archive g "$shared
int fromG() { Tool t; return Tool::twice(1) + half(4); }"
archive h "struct Font { static int load(); }; int Font::load() { return 3; }"
bash "$check" "$dir/libg.a" "$dir/libh.a" >/dev/null || { echo "FAILED: archives sharing inline code"; exit 1; }
echo "ok: archives sharing only inline and template code"
archive i "struct Font { static int load(); }; int Font::load() { return 4; }"
out="$(bash "$check" "$dir/libg.a" "$dir/libh.a" "$dir/libi.a" 2>&1)" && { echo "FAILED: one function defined by two archives"; exit 1; }
grep -q '_ZN4Font4loadEv: defined in libh.a libi.a' <<<"$out" || { echo "FAILED: wrong report"; echo "$out"; exit 1; }
echo "ok: one function defined by two archives"
