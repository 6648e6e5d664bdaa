#!/usr/bin/env bash
# Installs what is missing, builds, prepares a station folder in build/station and starts the station there,
# with its five devices simulated on pseudo-terminals (set KVT_NO_SIMULATOR=1 for real serial ports).
# A new demo station gets three suppliers whose keys (0000000000000001 … 03) the simulator's window offers.
set -euo pipefail
cd "$(dirname "$0")"

# The station and the simulator are windows: without a display nothing below can work, so nothing is
# installed, built or written before this is clear. A Qt platform that needs no display counts as one.
case "${QT_QPA_PLATFORM:-}" in
offscreen* | minimal* | vnc* | eglfs* | linuxfb*) HEADLESS_PLATFORM=1 ;;
*) HEADLESS_PLATFORM= ;;
esac
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "$HEADLESS_PLATFORM" ]; then
    cat >&2 <<'TEXT'
run.sh: no display. The station and its simulator open windows, and this session has none
(neither DISPLAY nor WAYLAND_DISPLAY is set, as in a login over ssh). Nothing was installed, built or written.
  - On the station PC's desktop: open a terminal there and run ./run.sh
  - Over ssh with the windows on your own screen: log in with ssh -X and run ./run.sh
  - Only for a look, on a virtual screen: xvfb-run -n 99 ./run.sh
    and from a second shell: DISPLAY=:99 import -window root screen.png
./test.sh needs no display.
TEXT
    exit 1
fi

./scripts/deps.sh
# Only what runs here: the program with its shipped files, and the simulator. ./test.sh builds the rest.
./scripts/build.sh KVT420 shipped_files stationsim
STATION="$(pwd)/build/station"
mkdir -p "$STATION"
export KVT420_HOME="$STATION"
if [ -z "${KVT_NO_SIMULATOR:-}" ]; then
    # An empty kvt420.mdb is what an earlier run without a display could leave behind; it holds nothing.
    if [ -f "$STATION/kvt420.mdb" ] && [ ! -s "$STATION/kvt420.mdb" ]; then
        echo "run.sh: removing the empty $STATION/kvt420.mdb left by an earlier run"
        rm -f "$STATION/kvt420.mdb"
    fi
    rm -f "$STATION/ports.ini"
    ./build/tools/stationsim/stationsim --folder "$STATION" --configure &
    SIMULATOR=$!
    trap 'kill "$SIMULATOR" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        [ -s "$STATION/ports.ini" ] && break
        if ! kill -0 "$SIMULATOR" 2>/dev/null; then
            status=0
            wait "$SIMULATOR" || status=$?
            echo "run.sh: the station simulator ended (status $status) before it was ready; see its message above." >&2
            exit 1
        fi
        sleep 0.1
    done
    if [ ! -s "$STATION/ports.ini" ]; then
        echo "run.sh: the station simulator did not write $STATION/ports.ini within 10 seconds." >&2
        exit 1
    fi
    # Demo suppliers only into a station database that exists and has its tables (the sqlcipher tool would
    # create an empty file otherwise), and only for a station that has none of its own yet.
    if [ -s "$STATION/kvt420.mdb" ] &&
        [ "$(sqlcipher "$STATION/kvt420.mdb" "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('Adressen', 'Einstellungen');" 2>/dev/null)" = 2 ]; then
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
    else
        echo "run.sh: $STATION/kvt420.mdb has no station tables; no demo suppliers written." >&2
    fi
fi
./build/KVT420/KVT420 "$@"
