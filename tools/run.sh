#!/usr/bin/env bash
# Sets up the machine, builds the program and runs its main job. On a machine
# without a battery of its own, the simulated battery stands in for one.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default

appdir=build/KTPro
has_battery() {
  local d
  for d in /sys/class/power_supply/*; do
    [ -r "$d/type" ] || continue
    [ "$(cat "$d/type")" = Battery ] || continue
    if [ -r "$d/scope" ] && [ "$(cat "$d/scope")" != System ]; then continue; fi
    return 0
  done
  return 1
}

if [ -z "${KTBATTERY_SYSFS:-}" ] && ! has_battery; then
  sim_dir=$(mktemp -d)
  "$appdir/battery-sim" --dir "$sim_dir" --charge 85 --speed 60 &
  sim_pid=$!
  trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; rm -rf "$sim_dir"' EXIT
  "$appdir/battery-sim" wait --dir "$sim_dir"
  export KTBATTERY_SYSFS="$sim_dir"
  echo "No battery on this machine: using the simulated battery in $sim_dir" >&2
fi

"$appdir/ktpro-cli" battery "$@"
