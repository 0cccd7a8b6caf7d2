#!/usr/bin/env bash
# Builds a Release tree, makes an SQLite and a PostgreSQL demo database of N customers
# (default 1,000,000), times the demo generation, runs the benchmarks on both engines and,
# for comparison, the same SQL directly through sqlite3 and psql.
#   N=100000 bash bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
N=${N:-1000000}
BUILD_TYPE=Release BUILD_DIR=build-release bash scripts/build.sh >/dev/null
cli=build-release/app/norvale-cli
work=$(mktemp -d /tmp/norvale-bench.XXXXXX)
pgdir="$work/pg"
trap 'rc=$?; bash scripts/pg-test-server.sh stop "$pgdir"; rm -rf "$work"; exit $rc' EXIT
export NORVALE_HOME="$work/home" NORVALE_PASSWORD=bench

timed() {  # label command… → prints seconds
  local t0 t1
  t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N)
  echo "$1 $(echo "$t1 - $t0" | bc)"
}

echo "== demo generation of $N customers"
$cli --db "$work/bench.db" init --admin-password bench >/dev/null 2>&1
t0=$(date +%s.%N); $cli --db "$work/bench.db" demo --customers "$N" >/dev/null 2>&1; t1=$(date +%s.%N)
s=$(echo "$t1 - $t0" | bc); echo "sqlite: ${s}s, $(echo "$N / $s" | bc) customers/s"

pg=$(bash scripts/pg-test-server.sh start "$pgdir")
psql "$pg dbname=postgres" -qc "create database bench" >/dev/null
$cli --pg "$pg dbname=bench" init --admin-password bench >/dev/null 2>&1
t0=$(date +%s.%N); $cli --pg "$pg dbname=bench" demo --customers "$N" >/dev/null 2>&1; t1=$(date +%s.%N)
s=$(echo "$t1 - $t0" | bc); echo "postgres: ${s}s, $(echo "$N / $s" | bc) customers/s"

echo "== benchmarks through Norvale"
NORVALE_BENCH_SQLITE="$work/bench.db" NORVALE_BENCH_PG="$pg dbname=bench" \
  build-release/bench/bench_foundation --benchmark_min_time=1

list="select * from cm where fdelete=0 and cm_areaname<>'' and cm_areaname>='0.001.001' and cm_areaname<'0.001.002' order by cm_areaname, cm_id limit 1000"
count="select count(*) from cm where fdelete=0 and cm_areaname<>'' and cm_areaname>='0.001.001' and cm_areaname<'0.001.002'"
echo "== the same SQL through sqlite3 (best of 5)"
for q in "$list" "$count"; do
  printf '.timer on\n%s\n%s\n%s\n%s\n%s\n' "$q;" "$q;" "$q;" "$q;" "$q;" | sqlite3 "$work/bench.db" | grep '^Run Time' | sort -k4 -n | head -1
done
echo "== the same SQL through psql (best of 5)"
for q in "$list" "$count"; do
  printf '\\timing on\n%s\n%s\n%s\n%s\n%s\n' "$q;" "$q;" "$q;" "$q;" "$q;" | psql -q "$pg dbname=bench" | grep '^Time' | sort -k2 -n | head -1
done
