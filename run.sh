#!/usr/bin/env bash
# Installs what is missing, builds, prepares a station folder in build/station and starts the station there,
# with its five devices simulated on pseudo-terminals (set KVT_NO_SIMULATOR=1 for real serial ports).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
./scripts/build.sh
STATION="$(pwd)/build/station"
mkdir -p "$STATION"
export KVT420_HOME="$STATION"
if [ -z "${KVT_NO_SIMULATOR:-}" ]; then
    rm -f "$STATION/ports.ini"
    ./build/tools/stationsim/stationsim --folder "$STATION" --configure &
    SIMULATOR=$!
    trap 'kill "$SIMULATOR" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do [ -s "$STATION/ports.ini" ] && break; sleep 0.1; done
fi
./build/KVT420/KVT420 "$@"
