#!/usr/bin/env bash
# Builds a Release tree, makes an SQLite and a PostgreSQL demo database of N customers
# (default 1,000,000), times the demo generation, runs the benchmarks on both engines and,
# for comparison, the same SQL directly through sqlite3 and psql.
#   N=100000 bash bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
N=${N:-1000000}
BUILD_TYPE=Release BUILD_DIR=build-release bash scripts/build.sh -DNORVALE_BUILD_TESTS=OFF >/dev/null
cli=build-release/app/norvale-cli
work=$(mktemp -d /tmp/norvale-bench.XXXXXX)
pgdir=$(mktemp -d /tmp/norvale-pg.XXXXXX)  # the server user must reach it
trap 'rc=$?; bash scripts/pg-test-server.sh stop "$pgdir"; rm -rf "$work" "$pgdir"; exit $rc' EXIT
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
echo "== the whole program: start, log in as manager, the whole company's first rows (best of 3)"
for engine in "--db $work/bench.db" "--pg $pg dbname=bench"; do
  for _ in 1 2 3; do
    QT_QPA_PLATFORM=offscreen build-release/app/norvale ${engine%% *} "${engine#* }" --user manager \
      --time-first-rows 2>/dev/null
  done | sort -t: -k2 -n | head -1 | sed "s|^|${engine%% *} |"
done
echo "== the customer list of 30,000 rows: the first page against every row, and resident memory"
NORVALE_BENCH_SQLITE="$work/bench.db" NORVALE_BENCH_PG="$pg dbname=bench" build-release/bench/bench_listpaging

list="select * from cm where fdelete=0 and cm_areaname<>'' and cm_areaname>='0.001.001' and cm_areaname<'0.001.002' order by cm_areaname, cm_id limit 1000"
count="select count(*) from cm where fdelete=0 and cm_areaname<>'' and cm_areaname>='0.001.001' and cm_areaname<'0.001.002'"
sorted="select * from cm where fdelete=0 and cm_areaname<>'' and cm_areaname>='0.001.001' and cm_areaname<'0.001.002' order by cm_name desc limit 1000"
card=$(sqlite3 "$work/bench.db" "select cm_cardno from cm where cm_cardno<>'' and cm_tel<>'' order by id limit 1")
tel=$(sqlite3 "$work/bench.db" "select cm_tel from cm where cm_cardno<>'' and cm_tel<>'' order by id limit 1")
findcard="select * from cm where 1>0 and (cm_areaname<>'') and cm_cardno = '$card'"
findtel="select * from cm where cm_tel = '$tel' and (cm_areaname<>'')"
findprefix="select * from cm where cm_tel like '${tel:0:7}%' and (cm_areaname<>'')"
echo "== the same SQL through sqlite3 (best of 5)"
for q in "$list" "$count" "$sorted" "$findcard" "$findtel" "$findprefix"; do
  printf '.timer on\n%s\n%s\n%s\n%s\n%s\n' "$q;" "$q;" "$q;" "$q;" "$q;" | sqlite3 "$work/bench.db" | grep '^Run Time' | sort -k4 -n | head -1
done
echo "== the same SQL through psql (best of 5)"
for q in "$list" "$count" "$sorted" "$findcard" "$findtel" "$findprefix"; do
  printf '\\timing on\n%s\n%s\n%s\n%s\n%s\n' "$q;" "$q;" "$q;" "$q;" "$q;" | psql -q "$pg dbname=bench" | grep '^Time' | sort -k2 -n | head -1
done

# ---------------------------------------------------------------------------
# Member recomputation (totals, points, level and region text of every customer).
# The demo makes about two sales lines per customer; three more per customer bring the
# database to about five (5M lines for 1M customers) before the recomputation runs.
echo "== member recomputation: three more sales lines per customer"
sqlite3 "$work/bench.db" "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fprice, fmoney, fgetmoney, fscore)
  select c.cm_areaname, c.cm_id, '2024-0' || k.n || '-15 10:00:00', '补充', 1, 100 + (c.id * 7 + k.n) % 900,
         100 + (c.id * 7 + k.n) % 900, 100 + (c.id * 7 + k.n) % 900, (c.id + k.n) % 50 - 5
  from cm c, (select 1 n union all select 2 union all select 3) k; analyze;"
psql -q "$pg dbname=bench" -c "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fprice, fmoney, fgetmoney, fscore)
  select c.cm_areaname, c.cm_id, ('2024-0' || k.n || '-15 10:00:00')::timestamp, '补充', 1, 100 + (c.id * 7 + k.n) % 900,
         100 + (c.id * 7 + k.n) % 900, 100 + (c.id * 7 + k.n) % 900, (c.id + k.n) % 50 - 5
  from cm c, (values (1), (2), (3)) k(n)" -c "vacuum analyze"
echo "sqlite: $(sqlite3 "$work/bench.db" "select count(*) from gm") lines; postgres: $(psql -Atq "$pg dbname=bench" -c "select count(*) from gm") lines"

echo "== member recomputation through Norvale"
NORVALE_BENCH_SQLITE="$work/bench.db" NORVALE_BENCH_PG="$pg dbname=bench" build-release/bench/bench_recompute

# The floor: the purchase total and the points of the sales lines alone, written by hand
# as one set-based UPDATE that skips unchanged rows. It leaves follow-up points out, so it
# runs on copies of the databases (on Norvale's own, its first run would rewrite every
# customer with follow-ups and Norvale's next run would rewrite them back): the first run
# there writes the rows whose points differ, the later ones find nothing to do, like
# Norvale's "unchanged" runs above.
cp "$work/bench.db" "$work/floor.db"
psql -q "$pg dbname=postgres" -c "create database floordb template bench" >/dev/null
echo "== the floor through sqlite3 (four runs: the first writes, the others compare with Norvale's)"
floor_sqlite="UPDATE cm SET cm_sum=t.m, cm_score=t.s, cm_historyscore=t.h
  FROM (select fcm_areaname a, fcm_id i, round(sum(fgetmoney), 2) m, round(sum(fscore), 2) s,
               round(sum(max(fscore, 0)), 2) h from gm group by fcm_areaname, fcm_id) t
  WHERE cm.cm_areaname=t.a and cm.cm_id=t.i
    and (cm.cm_sum is not t.m or cm.cm_score is not t.s or cm.cm_historyscore is not t.h);"
printf '.timer on\n%s\n%s\n%s\n%s\n' "$floor_sqlite" "$floor_sqlite" "$floor_sqlite" "$floor_sqlite" | sqlite3 "$work/floor.db" | grep '^Run Time'
echo "== the floor through psql (four runs: the first writes, the others compare with Norvale's)"
floor_pg="UPDATE cm SET cm_sum=t.m, cm_score=t.s, cm_historyscore=t.h
  FROM (select fcm_areaname a, fcm_id i, sum(fgetmoney) m, sum(fscore) s,
               sum(greatest(fscore, 0)) h from gm group by fcm_areaname, fcm_id) t
  WHERE cm.cm_areaname=t.a and cm.cm_id=t.i
    and (cm.cm_sum is distinct from t.m or cm.cm_score is distinct from t.s or cm.cm_historyscore is distinct from t.h);"
printf '\\timing on\n%s\n%s\n%s\n%s\n' "$floor_pg" "$floor_pg" "$floor_pg" "$floor_pg" | psql -q "$pg dbname=floordb" | grep '^Time'
