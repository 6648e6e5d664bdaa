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
soffice -env:UserInstallation="$profile" --headless --convert-to pdf --outdir "$work/lo" "$work/journal.csv" \
    >/dev/null 2>&1
peer=()
for _ in $(seq "$RUNS"); do
    rm -f "$work/lo/journal.pdf"
    start=$(date +%s.%N)
    soffice -env:UserInstallation="$profile" --headless --convert-to pdf --outdir "$work/lo" \
        "$work/journal.csv" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    peer+=("$t")
    printf 'LibreOffice CSV to PDF: %.2f s (%s pages)\n' "$t" \
        "$(pdfinfo "$work/lo/journal.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')"
done

ours=$(grep -o 'to PDF (10000 deliveries): [0-9.]*' "$work/ours.txt" | awk '{print $NF}' | sort -n | head -1)
best_peer=$(printf '%s\n' "${peer[@]}" | sort -n | head -1)
printf 'best of %s: station %.2f s, LibreOffice %.2f s: %.1f times faster\n' "$RUNS" "$ours" "$best_peer" \
    "$(echo "$best_peer / $ours" | bc -l)"

echo "== a year at a busy station: 200 000 deliveries, 1 000 suppliers"
"$bench" --deliveries 200000 --suppliers 1000
