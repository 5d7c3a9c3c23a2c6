#!/usr/bin/env bash
# Storage beside the sqlite3 command-line shell at the same durability (WAL, synchronous NORMAL,
# one commit per set), every command timed whole by /usr/bin/time, runs interleaved, each from an
# empty database:
#  1. COUNT setItem calls then COUNT getItem calls of distinct keys with 100-byte values, as a page
#     makes them (synchronous Storage calls played by hostapp, each answer printed);
#  2. the same upserts and selects, each its own statement, read by sqlite3 from a file, each
#     value printed;
#  3. hostapp's own start and end on an empty script, to tell the calls from the process.
# Prints the median wall time, CPU time (user + system), peak RSS and minor page faults of each,
# and the ratios. Each run's answers are counted and the last one checked.
# Usage: bash bench/storage/compare_with_sqlite3.sh [COUNT, default 10000] [RUNS, default 5]
#   (BUILD_DIR= names the build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
count=${1:-10000}
runs=${2:-5}
source "$root/bench/measure.sh"
bench_need_runs "$runs"
need_tools sqlite3:sqlite3
# HOSTAPP= names a hostapp already built (another checkout's, for a before and after).
hostapp=${HOSTAPP:-$(bench_tool "${BUILD_DIR:-}" hostapp app/hostapp)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

value=$(printf 'v%.0s' $(seq 100))
{
  for i in $(seq "$count"); do
    printf '{"execSync":"Storage","action":"setItem","args":["key%d","%s"]}\n' "$i" "$value"
  done
  for i in $(seq "$count"); do
    printf '{"execSync":"Storage","action":"getItem","args":["key%d"]}\n' "$i"
  done
} >"$work/storage.jsonl"
# The storage's own table and statements; the app's domain is its id.
{
  echo "PRAGMA journal_mode=WAL;"
  echo "PRAGMA synchronous=NORMAL;"
  echo "CREATE TABLE items(id INTEGER PRIMARY KEY, domain TEXT NOT NULL, key TEXT NOT NULL,"
  echo "  value TEXT NOT NULL, UNIQUE(domain, key));"
  for i in $(seq "$count"); do
    printf "INSERT INTO items(domain, key, value) VALUES('omviapp', 'key%d', '%s') " "$i" "$value"
    printf 'ON CONFLICT(domain, key) DO UPDATE SET value = excluded.value;\n'
  done
  for i in $(seq "$count"); do
    printf "SELECT value FROM items WHERE domain = 'omviapp' AND key = 'key%d';\n" "$i"
  done
} >"$work/storage.sql"
echo '# nothing to do' >"$work/idle.jsonl"

declare -A label=(
  [storage]="hostapp: $count sets, $count gets" [sqlite3]="sqlite3: the same statements"
  [idle]="hostapp: idle")
# hostapp prints a "sync" line per call: the sets' true and the gets' values.
bench_cmd storage --before 'rm -rf "$work/data"' \
  --check "[[ \$(grep -c '\"sync\":\"string:$value\"' \"\$bench_out\") == $count ]]" -- \
  "$hostapp" --data "$work/data" "$work/storage.jsonl"
bench_cmd sqlite3 --before 'rm -f "$work/db" "$work/db-wal" "$work/db-shm"' \
  --check "[[ \$(grep -c '^$value\$' \"\$bench_out\") == $count ]]" -- \
  sqlite3 -bail "$work/db" ".read $work/storage.sql"
bench_cmd idle --before 'rm -rf "$work/data"' -- "$hostapp" --data "$work/data" "$work/idle.jsonl"
bench_alternate "$runs" 1

echo "== $count Storage sets and gets, median of $runs (load: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-34s %9s %9s %11s %11s\n' "" "wall (s)" "CPU (s)" "peak (MiB)" "minor flt"
for name in storage sqlite3 idle; do
  read -r w c m f <<<"$(bench_median "$name")"
  printf '%-34s %9s %9s %11.1f %11s\n' "${label[$name]}" "$w" "$c" \
    "$(awk -v k="$m" 'BEGIN{print k/1024}')" "$f"
done
read -r w1 c1 _ <<<"$(bench_median storage)"
read -r w2 c2 _ <<<"$(bench_median sqlite3)"
read -r w0 c0 _ <<<"$(bench_median idle)"
awk -v w1="$w1" -v w2="$w2" -v c1="$c1" -v c2="$c2" -v w0="$w0" -v c0="$c0" 'BEGIN {
  printf "ours / sqlite3: wall %.2fx, CPU %.2fx\n", w1 / w2, c1 / (c2 > 0 ? c2 : 0.01)
  printf "ours without the idle start: wall %.2fx, CPU %.2fx\n", (w1 - w0) / w2,
    (c1 - c0) / (c2 > 0 ? c2 : 0.01) }'
