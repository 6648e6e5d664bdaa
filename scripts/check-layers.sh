#!/usr/bin/env bash
# Checks that the includes between the folders of src/ only point down the layers drawn in README
# ("Layers"). Prints every include that points elsewhere as file:line and exits 1; exits 0 when all
# point down. Usage: scripts/check-layers.sh [tree]   (default: this checkout)
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}

# What each folder may include besides itself, lowest layer first.
declare -A may=(
    [core]=""
    [database]="core"
    [texts]="core database"
    [log]="core database texts"
    [devices]="core database texts log"
    [forwarding]="core database texts log"
    [traces]="core database texts log"
    [reception]="core database texts log devices forwarding traces"
    [deliveries]="core database texts log devices forwarding traces reception"
    [masterdata]="core database texts log devices forwarding traces reception"
    [reports]="core database texts log devices forwarding traces reception"
    [settings]="core database texts log devices forwarding traces reception"
    [backup]="core database texts log devices forwarding traces reception settings"
    [app]="*"
)

status=0
for dir in "$root"/src/*/; do
    folder=$(basename "$dir")
    if [[ ! -v may[$folder] ]]; then
        echo "src/$folder: a folder without a layer; add it to scripts/check-layers.sh and README"
        status=1
        continue
    fi
    [[ ${may[$folder]} == "*" ]] && continue
    while IFS=: read -r file line text; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
        [[ $target == "$folder" || ! -d "$root/src/$target" ]] && continue
        if [[ " ${may[$folder]} " != *" $target "* ]]; then
            echo "${file#"$root"/}:$line: $folder may not include $target/ (${text#"${text%%[![:space:]]*}"})"
            status=1
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' --include='*.h' --include='*.cpp' "$dir" || true)
done
exit $status
