#!/usr/bin/env bash
# Installs what is missing, builds and starts the desktop program on the embedded
# default: an SQLite file in the data folder, created with demo data on first start.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_TYPE=${BUILD_TYPE:-Release} BUILD_DIR=${BUILD_DIR:-build-release} bash scripts/build.sh
exec "${BUILD_DIR:-build-release}/app/norvale" "$@"
