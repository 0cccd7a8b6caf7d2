#!/usr/bin/env bash
# Installs the Debian 12 packages Norvale needs to build, run and test.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-charts-dev qt6-svg-dev qt6-serialport-dev qt6-l10n-tools libqt6opengl6-dev qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-psql libpq-dev libgl-dev libsqlite3-dev
  libzip-dev libfreexl-dev libxlsxwriter-dev libcurl4-openssl-dev
  zlib1g-dev libssl-dev qtkeychain-qt6-dev libbenchmark-dev
  fonts-wqy-microhei xvfb xauth imagemagick xdotool
  postgresql postgresql-client sqlite3 python3 python3-aiosmtpd socat bc poppler-utils
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
