#!/usr/bin/env bash
# Starts or stops a throwaway PostgreSQL server for the tests.
#   pg-test-server.sh start DIR   → prints the conninfo of a role that may create
#                                   databases but is no superuser, as in a real installation
#   pg-test-server.sh stop DIR
set -euo pipefail
cmd=$1
dir=$2
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n1)
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$cmd" in
  start)
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    port=$(( 50000 + RANDOM % 10000 ))
    as_pg "$bindir/initdb" -D "$dir/data" -E UTF8 --locale=C.UTF-8 -U postgres --auth=trust >"$dir/initdb.log" 2>&1
    # Members of norvale_scram log in with their password (SCRAM), everyone else is
    # trusted: the tests of per-user server roles check real passwords.
    as_pg sed -i '1i local all +norvale_scram scram-sha-256' "$dir/data/pg_hba.conf"
    as_pg "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
      -o "-p $port -k $dir -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
      start >/dev/null
    as_pg "$bindir/psql" -h "$dir" -p "$port" -U postgres -d postgres -qAt \
      -c "CREATE ROLE norvale_test LOGIN CREATEDB NOSUPERUSER" -c "CREATE ROLE norvale_scram NOLOGIN" -c "CREATE DATABASE norvale_test OWNER norvale_test" >/dev/null
    echo "host=$dir port=$port user=norvale_test"
    ;;
  stop)
    as_pg "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
