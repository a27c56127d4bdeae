#!/usr/bin/env bash
# A start-up beside hung buses, on a virtual X server (run it under
# xvfb-run -a): both bus addresses name a socket that takes connections and
# never answers, as a bus daemon that hangs does. The main window must
# still appear, and the log of the run must say what was given up.
#
#   ktpro_silent_bus_e2e.sh PROGRAM-FOLDER
set -euo pipefail

appdir=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
e2e_needs xdotool python3
e2e_program "$appdir" ktpro-bus
export KTBATTERY_SYSFS=$here/../../battery/tests/fixtures/one_energy

python3 - "$work/bus" <<'PY' & pids+=($!)
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1]); s.listen(16)
held = []
while True:
    held.append(s.accept()[0])  # taken, never answered
PY
for _ in $(seq 50); do [ -S "$work/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/bus

"$app/KTPro" > "$work/run.txt" 2>&1 & pids+=($!)
main=$(window "^Kestrolt '05\$" 30) || true
[ -f "$app/KTPro.log" ] && cat "$app/KTPro.log"
[ -n "$main" ] || { echo "FAIL: no main window beside a hung bus"; exit 1; }
grep -q "The session bus at unix:path=$work/bus does not answer" "$app/KTPro.log" ||
  { echo "FAIL: the log of the run does not say which bus was given up"; exit 1; }
grep -q "The system bus at unix:path=$work/bus does not answer" "$app/KTPro.log" ||
  { echo "FAIL: the log of the run does not name the system bus"; exit 1; }
echo "PASS"
