#!/usr/bin/env bash
# Installs what is missing, builds, prepares a station folder in build/station and starts the station there,
# with its five devices simulated on pseudo-terminals (set KVT_NO_SIMULATOR=1 for real serial ports).
# A new demo station gets three suppliers whose keys (0000000000000001 … 03) the simulator's window offers.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
# Only what runs here: the program with its shipped files, and the simulator. ./test.sh builds the rest.
./scripts/build.sh KVT420 shipped_files stationsim
STATION="$(pwd)/build/station"
mkdir -p "$STATION"
export KVT420_HOME="$STATION"
if [ -z "${KVT_NO_SIMULATOR:-}" ]; then
    rm -f "$STATION/ports.ini"
    ./build/tools/stationsim/stationsim --folder "$STATION" --configure &
    SIMULATOR=$!
    trap 'kill "$SIMULATOR" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do [ -s "$STATION/ports.ini" ] && break; sleep 0.1; done
    # Demo suppliers only for a station that has none of its own yet.
    sqlcipher "$STATION/kvt420.mdb" <<'SQL'
INSERT INTO "Adressen" ("Nummer", "Name", "Anschrift1", "Anschrift2", "Code", "Aktiv", "Status", "Kontingent",
    "Kontingentmonat", "Startliefermenge", "EVSNummer", "GENNummer")
SELECT 1, 'Hof am Bach', 'Bachweg 3', '87700 Memmingen', '0000000000000001', 1, 0, 120000, 0, 1500, '', ''
WHERE NOT EXISTS (SELECT 1 FROM "Adressen" WHERE "Nummer" > 0)
UNION ALL SELECT 2, 'Moorhof Berger', 'Moorstraße 12', '87719 Mindelheim', '0000000000000002', 1, 0, 8000, 1, 600, '', ''
WHERE NOT EXISTS (SELECT 1 FROM "Adressen" WHERE "Nummer" > 0)
UNION ALL SELECT 3, 'Gut Lindenau', 'Lindenallee 1', '87724 Ottobeuren', '0000000000000003', 1, 0, 250000, 0, 2400, '', ''
WHERE NOT EXISTS (SELECT 1 FROM "Adressen" WHERE "Nummer" > 0);
UPDATE "Einstellungen" SET "Name" = 'Milchsammelstelle Demo' WHERE IFNULL(TRIM("Name"), '') = '';
SQL
fi
./build/KVT420/KVT420 "$@"
