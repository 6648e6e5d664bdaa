#!/usr/bin/env bash
# The detail journal of 10 000 deliveries to PDF through the station's report engine, against a peer
# in the same run: LibreOffice converting the same 10 000 rows from CSV to PDF. Then a year at a busy
# station (200 000 deliveries): the detail journal to PDF and to a workbook, with the peak resident size.
# LibreOffice is installed here, for this benchmark only (never a dependency of the program).
# Usage: bench/reports/journal_vs_libreoffice.sh [runs]   (BUILD_DIR as for scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${1:-3}

if ! command -v soffice >/dev/null 2>&1; then
    SUDO=()
    [ "$(id -u)" -ne 0 ] && SUDO=(sudo)
    "${SUDO[@]}" apt-get install -y --no-install-recommends libreoffice-calc-nogui
fi
./scripts/build.sh bench_journal >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench="$BUILD_DIR/bench/reports/bench_journal"

echo "== 10 000 deliveries: station engine, $RUNS runs"
"$bench" --deliveries 10000 --suppliers 200 --details-only --repeat "$RUNS" --csv "$work/journal.csv" \
    | tee "$work/ours.txt"

echo "== 10 000 deliveries: LibreOffice (soffice --headless --convert-to pdf), $RUNS runs after one warm-up"
profile="file://$work/lo-profile"
# The CSV is read as the journal's columns (separator ";", UTF-8), as a user would open it.
convert=(soffice -env:UserInstallation="$profile" --headless --infilter=CSV:59,34,76 --convert-to pdf
    --outdir "$work/lo" "$work/journal.csv")
"${convert[@]}" >/dev/null 2>&1
peer=()
peer_cpu=()
for _ in $(seq "$RUNS"); do
    rm -f "$work/lo/journal.pdf"
    /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "${convert[@]}" >/dev/null 2>&1
    read -r wall user sys <"$work/time.txt"
    peer+=("$wall")
    peer_cpu+=("$(echo "$user + $sys" | bc -l)")
    printf 'LibreOffice CSV to PDF: %.2f s (cpu %.2f s), %s pages\n' "$wall" "${peer_cpu[-1]}" \
        "$(pdfinfo "$work/lo/journal.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')"
done

best() { printf '%s\n' "$@" | sort -n | head -1; }
ours=$(grep -o 'to PDF (10000 deliveries): [0-9.]*' "$work/ours.txt" | awk '{print $NF}' | sort -n | head -1)
ours_cpu=$(grep -o 'cpu [0-9.]*' "$work/ours.txt" | awk '{print $NF}' | sort -n | head -1)
printf 'best of %s, wall clock: station %.2f s, LibreOffice %.2f s: %.1f times faster\n' "$RUNS" "$ours" \
    "$(best "${peer[@]}")" "$(echo "$(best "${peer[@]}") / $ours" | bc -l)"
printf 'best of %s, processor time: station %.2f s, LibreOffice %.2f s: %.1f times less\n' "$RUNS" "$ours_cpu" \
    "$(best "${peer_cpu[@]}")" "$(echo "$(best "${peer_cpu[@]}") / $ours_cpu" | bc -l)"

echo "== a year at a busy station: 200 000 deliveries, 1 000 suppliers"
"$bench" --deliveries 200000 --suppliers 1000
