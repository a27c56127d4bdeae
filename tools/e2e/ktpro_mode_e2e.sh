#!/usr/bin/env bash
# A plug-in mode in the real program, as a script would run it: a two-minute
# quick session begun with KTPro --begin plugin:N --stop-after 2 on the
# simulated battery (run it under xvfb-run -a). The mode's picture must move
# in the render window, the session must end by itself with its results, and
# the report must name the plug-in and what it did.
#
#   ktpro_mode_e2e.sh N PLUGIN "LOG TEXT" "CONDITION" PROGRAM-FOLDER SCREENSHOT-TOOL SCREENSHOT-FOLDER
#   (N: the plug-in mode's place in the mode list, from 1; PLUGIN: its name,
#   e.g. videoplay; LOG TEXT: a text its session log lines must hold;
#   CONDITION: "LABEL=VALUE START" of a line it adds to the run conditions)
set -euo pipefail

n=$1
plugin=$2
expect=$3
condition=$4
appdir=$5
shot=$6
shots=$7
. "$(dirname "$0")/e2e_lib.sh"
e2e_session "ktpro-mode-e2e-$plugin"

"$sim" --dir "$KTBATTERY_SYSFS" --charge 100 --empty-after 2400 --ac offline & drain=$!
pids+=("$drain")
"$sim" wait --dir "$KTBATTERY_SYSFS" --timeout 20 || fail "the simulated battery did not start"

"$app/KTPro" --begin "plugin:$n" --stop-after 2 > "$work/run.txt" 2>&1 & ktpro=$!
pids+=("$ktpro")
main=$(window "^Kestrolt '05\$" 60) || true
[ -n "$main" ] || fail "the main window did not appear"
until_true 20 test -f "$app/Discharge.txt" || fail "--begin began no session (no marker)"
results=$(sed -n 3p "$app/Discharge.txt" | tr -d '\r')
results=${results%/}
render=$(window "^Kestrolt '05 - OpenGL Render\$" 30) || true
[ -n "$render" ] || fail "the mode opened no render window"

# The picture moves: two screenshots a second apart differ before 40 s
# are over (a page is read for a few seconds and then scrolls every two;
# video moves every frame once it plays).
"$shot" "$render" "$shots/${plugin}_1.png" || fail "no screenshot of the render window"
moved=
for i in $(seq 2 40); do
  sleep 1
  "$shot" "$render" "$shots/${plugin}_$i.png" || fail "no screenshot of the render window"
  if ! cmp -s "$shots/${plugin}_$((i - 1)).png" "$shots/${plugin}_$i.png"; then
    moved=1
    break
  fi
done
[ -n "$moved" ] || fail "the render window stood still for 40 seconds"

info=$(window "^Information\$" 200) || true
[ -n "$info" ] || fail "no Information box after the quick session"
xdotool windowfocus --sync "$info"
xdotool key --clearmodifiers Return
# The report opens in the stub browser once the box is gone; the scratch
# folder must not be removed while the stub still writes into it.
until_true 20 opened "$results/Report.html" || fail "the report was not opened"
for f in Report.html Discharge.gif Discharge.csv Result.json Log.txt; do
  [ -s "$results/$f" ] || fail "$results/$f is missing"
done
grep -q "$plugin 1.0: $expect" "$results/Log.txt" ||
  { cat "$results/Log.txt"; fail "the session log lacks \"$plugin 1.0: $expect\""; }
grep -q "$plugin 1.0: sample 1" "$results/Log.txt" || fail "no sample line in the session log"
grep -q "Plug-in mode" "$results/Report.html" || fail "the report has no Plug-in mode section"
grep -q "$plugin 1.0" "$results/Report.html" || fail "the report does not name $plugin 1.0"
grep -q "Plug-in: $plugin 1.0: " "$app/KTPro.log" || fail "KTPro.log lacks the plug-in's lines"
# What the plug-in said is in the run conditions: Result.json keeps every
# value and still meets its schema, the report's section has its row.
/usr/bin/python3 "$(dirname "$0")/../ktpro-cli/tests/validate_json.py" \
  "$app/Data/result.schema.json" "$results/Result.json" || fail "Result.json breaks its schema"
/usr/bin/python3 - "$results/Result.json" "$results/Report.html" "$condition" <<'PY' ||
import json, sys
label, start = sys.argv[3].split("=", 1)
lines = {c["label"]: c["values"] for c in json.load(open(sys.argv[1]))["conditions"]["plugin"]}
assert label in lines, lines.keys()
assert lines[label][0]["value"].startswith(start), lines[label]
page = open(sys.argv[2], encoding="cp1251", errors="replace").read()
section = page[page.index(">Run conditions<"):]
row = label[0].upper() + label[1:]
assert ">" + row + "</td>" in section, row
PY
  fail "the run conditions lack the plug-in's \"$condition\""
kill "$ktpro"; wait "$ktpro" 2>/dev/null || true
echo "PASS: $plugin in a two-minute quick session"
grep -E "$plugin 1.0: (video decoder|clip|pages|sample 1)" "$results/Log.txt" || true
