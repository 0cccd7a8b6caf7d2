#!/usr/bin/env bash
# The whole-database copy (`norvale-cli copy`) each way on a large demo database:
# N customers (default 1,000,000) from `norvale-cli demo`, their sales lines topped up to
# LINES (default 5 per customer) with one INSERT … SELECT, copied from the SQLite file to
# an empty database of a throwaway PostgreSQL server and from there back to a new file.
# Prints the wall time, the client's CPU time and the load average of each copy.
#   N=100000 bash bench/dbcopy.sh
#   CLI=build-rel/app/norvale-cli/norvale-cli KEEP=/tmp/copy-bench bash bench/dbcopy.sh
# KEEP: a folder for the demo database, kept between runs (made once; the demo
# generation of 1,000,000 customers takes a few minutes). GENERATE_ONLY=1: only make it.
set -euo pipefail
cd "$(dirname "$0")/.."
N=${N:-1000000}
LINES=${LINES:-$((N * 5))}
if [ -z "${CLI:-}" ]; then
  BUILD_TYPE=Release BUILD_DIR=build-release bash scripts/build.sh -DNORVALE_BUILD_TESTS=OFF >/dev/null
  CLI=build-release/app/norvale-cli/norvale-cli
fi
work=${KEEP:-$(mktemp -d /tmp/norvale-copy.XXXXXX)}
mkdir -p "$work"
pgdir=$(mktemp -d /tmp/norvale-pg.XXXXXX)  # the server user must reach it
chmod 777 "$pgdir"
cleanup() {
  bash scripts/pg-test-server.sh stop "$pgdir"
  [ -n "${KEEP:-}" ] || rm -rf "$work"
  rm -f "$work/back.db"
}
trap 'rc=$?; cleanup; exit $rc' EXIT
export NORVALE_HOME="$work/home" NORVALE_PASSWORD=bench
src="$work/source-$N.db"

if [ ! -s "$src" ]; then
  echo "== demo database of $N customers"
  rm -f "$src.tmp"
  "$CLI" --db "$src.tmp" init --admin-password bench >/dev/null 2>&1
  "$CLI" --db "$src.tmp" --user manager demo --customers "$N" >/dev/null 2>&1
  # Sales lines up to LINES, spread over the customers and five months of 2024.
  have=$(sqlite3 "$src.tmp" "select count(*) from gm")
  sqlite3 "$src.tmp" "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fprice, fmoney, fgetmoney, fscore)
    select c.cm_areaname, c.cm_id, '2024-0' || k.n || '-15 10:00:00', '补充', 1, 100 + (c.id * 7 + k.n) % 900,
           100 + (c.id * 7 + k.n) % 900, 100 + (c.id * 7 + k.n) % 900, (c.id + k.n) % 50 - 5
    from (select 1 n union all select 2 union all select 3 union all select 4 union all select 5) k, cm c
    limit max(0, $LINES - $have);"
  mv "$src.tmp" "$src"
fi
for t in cm gm t_familymember follow; do
  printf '%s %s  ' "$t" "$(sqlite3 "$src" "select count(*) from $t")"
done
echo
[ -z "${GENERATE_ONLY:-}" ] || exit 0

pg=$(bash scripts/pg-test-server.sh start "$pgdir")
psql "$pg dbname=postgres" -qc "create database copybench" >/dev/null

postmaster=$(head -1 "$pgdir/data/postmaster.pid")
server_cpu() {  # user + sys seconds of the server's ended processes (each copy's backend)
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.1f", ($16 + $17) / hz }' "/proc/$postmaster/stat"
}

timed() {  # label command… : wall and CPU seconds of the command, load average before and after
  local label=$1 before t0 t1 cpu s0
  shift
  before=$(cut -d' ' -f1-3 /proc/loadavg)
  s0=$(server_cpu)
  t0=$(date +%s.%N)
  /usr/bin/time -o "$work/$label.time" -f '%U %S' "$@" >"$work/$label.out" 2>"$work/$label.err" || {
    echo "$label failed:"; tail -5 "$work/$label.err"; exit 1; }
  cpu=$(cat "$work/$label.time")
  t1=$(date +%s.%N)
  grep -q '不一致' "$work/$label.out" && { echo "$label: tables differ"; cat "$work/$label.out"; exit 1; }
  sleep 2  # the backend ends after the client
  printf '%-10s wall %6.1f s  client CPU %s s (user sys)  server CPU %.1f s  load %s -> %s\n' "$label" \
    "$(echo "$t1 - $t0" | bc)" "$cpu" "$(echo "$(server_cpu) - $s0" | bc)" "$before" "$(cut -d' ' -f1-3 /proc/loadavg)"
}

echo "== copy of $N customers"
timed to-server "$CLI" --db "$src" --user manager copy --to-pg "$pg dbname=copybench"
timed to-file "$CLI" --pg "$pg dbname=copybench" --user manager copy --to-db "$work/back.db"
cat "$work/to-file.out"
