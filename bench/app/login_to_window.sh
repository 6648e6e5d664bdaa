#!/usr/bin/env bash
# On a station PC where the user service is enabled, after a login: the time from the session's
# graphical-session.target to the station's main window up (the service turns active at READY=1).
set -euo pipefail
if ! systemctl --user show-environment >/dev/null 2>&1; then
    echo "no systemd user manager in this session: use bench_startprocess (process start to main window)" >&2
    exit 1
fi
t0=$(systemctl --user show --property=ActiveEnterTimestampMonotonic --value graphical-session.target)
t1=$(systemctl --user show --property=ActiveEnterTimestampMonotonic --value kvt420.service)
if [ "${t0:-0}" = 0 ] || [ "${t1:-0}" = 0 ]; then
    echo "graphical-session.target or kvt420.service has not become active in this session" >&2
    exit 1
fi
echo "graphical session to KVT420 main window: $(((t1 - t0) / 1000)) ms"
