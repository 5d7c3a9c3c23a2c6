#!/usr/bin/env bash
# The unity-name check passes a library whose file-level names are unique and fails each kind of
# clash that batching several sources into one unit would expose.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-unity-names.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

fresh() {
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/lib/sub" "$tree/other"
  cat >"$tree/lib/A.cpp" <<'CPP'
namespace {
constexpr int kLimit = 3;
struct Cache {
  int size = 0;
};
int clamp(int value) { return value < kLimit ? value : kLimit; }
}  // namespace

int Widget::clamp(int value) const {
  return value;
}
namespace one {
int helper() { return 1; }
}  // namespace one
CPP
  cat >"$tree/lib/B.cpp" <<'CPP'
namespace {
constexpr int kOther = 4;
int clampTight(int value) {
  return value < kOther ? value : kOther;
}
}  // namespace
namespace two {
int helper() { return 2; }
}  // namespace two
CPP
  # The same name in another library is no clash.
  echo 'int clamp(int value) { return value; }' >"$tree/other/C.cpp"
}

expect() {  # expect PASS|FAIL NAME
  local out status=0
  out="$(bash "$check" --root "$tree" lib other 2>&1)" || status=$?
  if [[ "$1" == PASS && $status -ne 0 ]] || [[ "$1" == FAIL && $status -ne 1 ]]; then
    echo "FAILED: $2 (exit $status)"
    echo "$out"
    exit 1
  fi
  echo "ok: $2"
}

fresh
expect PASS "unique names, member definitions and names in different namespaces"
fresh
echo 'static int clamp(double value) { return static_cast<int>(value); }' >"$tree/lib/sub/D.cpp"
expect FAIL "an overload of a file-local function in a subfolder"
fresh
printf 'namespace {\nconstexpr double kLimit = 2.5;\n}  // namespace\n' >"$tree/lib/D.cpp"
expect FAIL "a constant defined twice"
fresh
printf 'namespace {\nstruct Cache {\n  long size;\n};\n}  // namespace\n' >"$tree/lib/D.cpp"
expect FAIL "a type defined twice"
fresh
printf 'namespace one {\nint helper() {\n  return 3;\n}\n}  // namespace one\n' >"$tree/lib/D.cpp"
expect FAIL "one function in one named namespace in two files"
