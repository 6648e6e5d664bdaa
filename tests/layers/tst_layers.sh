#!/usr/bin/env bash
# The layer check passes on the tree and names a planted upward include by file and line.
set -euo pipefail
source_dir=$1
"$source_dir/scripts/check-layers.sh" "$source_dir"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/scripts"
cp -r "$source_dir/src" "$scratch/"
cp "$source_dir/scripts/check-layers.sh" "$scratch/scripts/"
sed -i '2i #include "log/EventLog.h"' "$scratch/src/core/Clock.cpp"
if out=$("$scratch/scripts/check-layers.sh" "$scratch"); then
    echo "FAIL: the planted include in src/core/Clock.cpp passed the check"
    exit 1
fi
if ! grep -q '^src/core/Clock.cpp:2: core may not include log/' <<<"$out"; then
    echo "FAIL: the check did not name src/core/Clock.cpp:2:"
    echo "$out"
    exit 1
fi
echo "PASS: tree passes; planted include reported as: $out"
