#!/usr/bin/env bash
# A whole benchmark as a user runs it, on a virtual X server (run it under
# xvfb-run -a):
#   1. a simulated battery that runs empty 75 s after it starts;
#   2. KTPro started; the Idle mode ("Custom") chosen in the options window;
#      Shift+F3 pressed in the main window;
#   3. the battery runs empty and the simulator kills KTPro with SIGKILL, as a
#      notebook switching itself off would;
#   4. KTPro started again: it finds the marker, answers "Information" (we
#      press Return), opens the report (a stub xdg-open records it) and ends.
# Then the results folder must hold Report.html, Discharge.gif, Discharge.csv
# and a Result.json that its schema accepts, the marker must be gone and the
# report must name the mode.
#
#   ktpro_e2e.sh PROGRAM-FOLDER SCREENSHOT-TOOL SCREENSHOT-FOLDER
set -euo pipefail

appdir=$1
shot=$2
shots=$3
. "$(dirname "$0")/e2e_lib.sh"
e2e_session ktpro-e2e

# The tree must be there before KTPro reads it; the simulator that kills
# KTPro can only start once KTPro's process id is known.
"$sim" --dir "$KTBATTERY_SYSFS" --charge 100 & first=$!
pids+=("$first")
"$sim" wait --dir "$KTBATTERY_SYSFS" --timeout 20 || fail "the simulated battery did not start"
kill "$first"; wait "$first" 2>/dev/null || true

saved() { [ -s "$results/Discharge.ktg" ] || [ -s "$results/_Discharge.ktg" ]; }

# --- The first run: a session that the battery ends ----------------------
"$app/KTPro" > "$work/run1.txt" 2>&1 & ktpro=$!
pids+=("$ktpro")
"$sim" --dir "$KTBATTERY_SYSFS" --charge 100 --empty-after 75 --kill-at-empty "$ktpro" & drain=$!
pids+=("$drain")

main=$(window "^Kestrolt '05\$" 60) || true
[ -n "$main" ] || fail "the main window did not appear"
xdotool windowfocus --sync "$main"
"$shot" "$main" "$shots/main_window.png" || fail "no screenshot of the main window"

# Options: the mode box takes typed text; "Custom" is the Idle mode.
click "$main" 129 231
options=$(window "Options\$" 20) || true
[ -n "$options" ] || fail "the options window did not open"
xdotool windowfocus --sync "$options"
click "$options" 300 106
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 Custom
"$shot" "$options" "$shots/options_window.png" || fail "no screenshot of the options window"
click "$options" 370 266 # OK, below the brightness row
until_true 10 gone "Options\$" || fail "the options window did not close with OK"

# F1 opens the help page of the chosen language.
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers F1
until_true 10 opened "Data/English.html" || fail "F1 did not open Data/English.html"

xdotool key --clearmodifiers shift+F3
until_true 10 test -s "$app/Discharge.txt" || fail "Shift+F3 began no session (no marker)"
results=$(sed -n 3p "$app/Discharge.txt" | tr -d '\r')
results=${results%/}
echo "session running, results folder $results"
# The first save comes 30 s into the session; the shot shows its samples.
until_true 45 saved || fail "no record was saved in the first 45 s of the session"
"$shot" "$main" "$shots/main_window_session.png" || fail "no screenshot of the session"

# The battery runs empty about 75 s after the simulator started.
set +e
timeout 120 tail --pid="$ktpro" -f /dev/null
wait "$ktpro"; status=$?
set -e
[ "$status" -eq 137 ] || fail "KTPro ended with status $status, not by SIGKILL"
[ -f "$app/Discharge.txt" ] || fail "the marker is gone after the kill"
saved || fail "no record file was saved"
"$sim" plug --dir "$KTBATTERY_SYSFS" || fail "the simulated adapter could not be plugged in"

# --- The second run: the results of the dead session ---------------------
"$app/KTPro" > "$work/run2.txt" 2>&1 & ktpro=$!
pids+=("$ktpro")
info=$(window "^Information\$" 60) || true
[ -n "$info" ] || fail "no Information box at the second start"
"$shot" "$info" "$shots/results_saved.png" || fail "no screenshot of the Information box"
xdotool windowfocus --sync "$info"
xdotool key --clearmodifiers Return
set +e
timeout 60 tail --pid="$ktpro" -f /dev/null
wait "$ktpro"; status=$?
set -e
[ "$status" -eq 0 ] || fail "the second run ended with status $status"

for f in Report.html Discharge.gif Discharge.csv Result.json; do
  [ -s "$results/$f" ] || fail "$results/$f is missing"
done
# The real session's Result.json against the shipped schema.
/usr/bin/python3 "$(dirname "$0")/../ktpro-cli/tests/validate_json.py" \
  "$app/Data/result.schema.json" "$results/Result.json" || fail "Result.json breaks its schema"
grep -q '"id": "idle"' "$results/Result.json" || fail "Result.json does not name the mode"
[ ! -e "$app/Discharge.txt" ] || fail "the marker is still there"
grep -q "Custom" "$results/Report.html" || fail "the report does not name the mode"
grep -q ">Comparable</td>" "$results/Report.html" || fail "the report has no run conditions"
grep -q "\"type\": \"sample\"" "$results/Session.jsonl" || fail "Session.jsonl holds no sample"
head -c 6 "$results/Discharge.gif" | grep -q GIF89a || fail "Discharge.gif is no GIF89a picture"
grep -q "Report.html" "$work/opened.txt" || fail "the report was not opened"
echo "PASS: $(ls "$results" | tr '\n' ' ')"
