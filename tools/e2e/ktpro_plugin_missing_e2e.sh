#!/usr/bin/env bash
# A mode plug-in whose libraries the machine lacks, as an installed package
# is without the libraries it only recommends: the program still starts,
# says in its log why the plug-in did not load, and offers no such mode
# (run it under xvfb-run -a).
#
#   ktpro_plugin_missing_e2e.sh PROGRAM-FOLDER PLUGIN-FILE SCREENSHOT-TOOL SCREENSHOT-FOLDER
set -euo pipefail

appdir=$1
plugin=$2
shot=$3
shots=$4
. "$(dirname "$0")/e2e_lib.sh"
e2e_session "ktpro-plugin-missing"

# The plug-in alone in the plug-in folder.
rm "$app/plugins"
mkdir "$app/plugins"
cp "$plugin" "$app/plugins/needs.so"

"$sim" --dir "$KTBATTERY_SYSFS" --charge 80 --ac offline & drain=$!
pids+=("$drain")
"$sim" wait --dir "$KTBATTERY_SYSFS" --timeout 20 || fail "the simulated battery did not start"

"$app/KTPro" --begin plugin:1 > "$work/run.txt" 2>&1 & ktpro=$!
pids+=("$ktpro")
main=$(window "^Kestrolt '05\$" 60) || true
[ -n "$main" ] || fail "the main window did not appear"
until_true 20 grep -q "no plug-in mode of that number is loaded" "$app/KTPro.log" ||
  fail "the mode of the plug-in that did not load was offered"
grep -q "Plug-in not loaded: $app/plugins/needs.so: libktneeded.so" "$app/KTPro.log" ||
  fail "KTPro.log does not say why the plug-in did not load"
[ ! -e "$app/Discharge.txt" ] || fail "a session began"
kill -0 "$ktpro" 2>/dev/null || fail "the program did not keep running"
echo "PASS: the program starts without the plug-in and offers no mode of it"
