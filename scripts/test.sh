#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway PostgreSQL server and runs
# every test on both engines (SQLite and PostgreSQL).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
bash scripts/build.sh
pgdir=$(mktemp -d /tmp/norvale-pg.XXXXXX)
trap 'rc=$?; bash "$root/scripts/pg-test-server.sh" stop "$pgdir"; exit $rc' EXIT
export NORVALE_TEST_PG=$(bash scripts/pg-test-server.sh start "$pgdir")
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j2 "$@"
