#!/usr/bin/env bash
# Installs the Debian packages the station program needs to build, test and run; quick when all are there.
set -euo pipefail
PACKAGES=(
    cmake g++ make pkg-config clang-format
    qt6-base-dev qt6-serialport-dev qt6-charts-dev qt6-translations-l10n libgl-dev
    libsqlcipher-dev sqlcipher libssl-dev
    mdbtools-dev mdbtools libglib2.0-dev
    libxlsxwriter-dev libzint-dev
    libpq-dev postgresql
    xvfb xauth imagemagick poppler-utils unzip
    dpkg-dev file lintian
)
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
