#!/usr/bin/env bash
# Installs what is missing, builds, prepares a station folder in build/station and starts the station there.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
./scripts/build.sh
STATION="$(pwd)/build/station"
mkdir -p "$STATION"
export KVT420_HOME="$STATION"
exec ./build/KVT420/KVT420 "$@"
