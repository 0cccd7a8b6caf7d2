#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway PostgreSQL server and runs
# every test on both engines (SQLite and PostgreSQL). Then builds the window-free
# part alone (no widget library) and runs its tests there, which proves that the
# core needs no GUI.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=build-nogui bash scripts/build.sh -DNORVALE_BUILD_GUI=OFF -DNORVALE_BUILD_BENCH=OFF
pgdir=$(mktemp -d /tmp/norvale-pg.XXXXXX)
trap 'rc=$?; bash "$root/scripts/pg-test-server.sh" stop "$pgdir"; exit $rc' EXIT
export NORVALE_TEST_PG=$(bash scripts/pg-test-server.sh start "$pgdir")
export QT_QPA_PLATFORM=offscreen
echo "== window-free build (NORVALE_BUILD_GUI=OFF)"
(cd build-nogui && ctest --output-on-failure -j2 "$@")
echo "== full build"
cd build
ctest --output-on-failure -j2 "$@"
