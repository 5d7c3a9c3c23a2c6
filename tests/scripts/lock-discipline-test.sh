#!/usr/bin/env bash
# Data declared GUARDED_BY a base::Mutex cannot be read without it, nor a REQUIRES function called:
# the compiler stops with the project's warning flags. Data GUARDED_BY a base::SharedMutex is read
# under a reader lock and written only under a writer lock. Usage: lock-discipline-test.sh CXX
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
cxx="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

compile() {  # compile BODY -> status of the compiler, its output in $dir/out
  cat >"$dir/probe.cpp" <<SOURCE
#include "platform/base/Mutex.h"
#include "platform/base/SharedMutex.h"
class Counter {
 public:
  int read();
 private:
  int valueLocked() const REQUIRES(mutex_) { return value_; }
  int sharedLocked() const REQUIRES_SHARED(shared_) { return sharedValue_; }
  base::Mutex mutex_;
  int value_ GUARDED_BY(mutex_) = 0;
  base::SharedMutex shared_;
  int sharedValue_ GUARDED_BY(shared_) = 0;
};
int Counter::read() { $1 }
SOURCE
  "$cxx" -std=c++20 -I"$repo" -Wthread-safety -Werror=thread-safety -fsyntax-only \
    "$dir/probe.cpp" >"$dir/out" 2>&1
}

expect() {  # expect PASS|FAIL NAME BODY
  local status=0
  compile "$3" || status=$?
  if [[ "$1" == PASS && $status -ne 0 ]] ||
     [[ "$1" == FAIL && ( $status -eq 0 || -z "$(grep 'requires holding mutex' "$dir/out")" ) ]]; then
    echo "FAILED: $2 (exit $status)"
    cat "$dir/out"
    exit 1
  fi
  echo "ok: $2"
}

expect PASS "a read under the lock" "base::MutexLock lock(mutex_); return value_;"
expect PASS "a Locked() call under the lock" "base::MutexLock lock(mutex_); return valueLocked();"
expect FAIL "a read without the lock" "return value_;"
expect FAIL "a Locked() call without the lock" "return valueLocked();"
expect FAIL "a read after the lock is let go" \
  "base::UniqueMutexLock lock(mutex_); lock.unlock(); return value_;"
expect PASS "a read under a reader lock" "base::ReaderMutexLock lock(shared_); return sharedValue_;"
expect PASS "a write under a writer lock" "base::WriterMutexLock lock(shared_); return ++sharedValue_;"
expect PASS "a reader's Locked() call under a writer lock" \
  "base::WriterMutexLock lock(shared_); return sharedLocked();"
expect FAIL "a write under a reader lock" "base::ReaderMutexLock lock(shared_); return ++sharedValue_;"
expect FAIL "a read without the shared lock" "return sharedValue_;"
expect FAIL "a reader's Locked() call without the shared lock" "return sharedLocked();"
