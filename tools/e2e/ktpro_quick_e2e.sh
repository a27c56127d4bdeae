#!/usr/bin/env bash
# The quick estimate's known answer, on a virtual X server (run it under
# xvfb-run -a). The simulator's fixed mode empties a full battery in exactly
# 2400 s, so the truth is known:
#   energy    a battery that reports mWh; KTPro --begin idle --stop-after 3
#             begins at once on battery.
#   relative  a battery that reports only whole percentages, on mains at the
#             start: KTPro --begin waits, and begins at the unplug.
# The session ends by itself after three minutes; KTPro answers
# "Information" (we press Return), opens the report and stays open. The
# report's estimate of the running time from the begin charge must hold the
# truth (2400 s less the time from full to the begin) in its interval; from a
# session stream in mWh it must also be within 5 %; with whole percentages
# the interval must be wide (or the estimate refused), never narrow and wrong.
#
#   ktpro_quick_e2e.sh energy|relative PROGRAM-FOLDER SCREENSHOT-TOOL SCREENSHOT-FOLDER
set -euo pipefail

kind=$1
appdir=$2
shot=$3
shots=$4
. "$(dirname "$0")/e2e_lib.sh"
e2e_session ktpro-quick-e2e

seconds() { # H:MM:SS -> seconds
  local IFS=:
  read -r h m s <<<"$1"
  echo $((10#$h * 3600 + 10#$m * 60 + 10#$s))
}
holds() { # AWK-CONDITION: true when it holds (awk does the arithmetic)
  awk "BEGIN { exit !($1) }"
}
row() { # LABEL: the value cell of the report's row LABEL; empty without one
  { grep -A1 -F ">$1</td>" "$report" || true; } | sed -n '2s/.*def_font">\(.*\)<\/td>.*/\1/p'
}

case $kind in
energy) simopts=(--ac offline) ;;
relative) simopts=(--relative --ac online) ;;
*) echo "FAIL: unknown kind $kind"; exit 1 ;;
esac

"$sim" --dir "$KTBATTERY_SYSFS" --charge 100 --empty-after 2400 "${simopts[@]}" & drain=$!
pids+=("$drain")
"$sim" wait --dir "$KTBATTERY_SYSFS" --timeout 20 || fail "the simulated battery did not start"
full_at=$(date +%s.%N) # the charge is full until now, and falls from here on battery

"$app/KTPro" --begin idle --stop-after 3 > "$work/run.txt" 2>&1 & ktpro=$!
pids+=("$ktpro")
if [ "$kind" = relative ]; then
  # The start-up warns that the capacities are not in mWh; a user answers it.
  warning=$(window "^Warning\$" 60) || true
  [ -n "$warning" ] || fail "no warning about a battery without mWh"
  xdotool windowfocus --sync "$warning"
  xdotool key --clearmodifiers Return
fi
main=$(window "^Kestrolt '05\$" 60) || true
[ -n "$main" ] || fail "the main window did not appear"

if [ "$kind" = relative ]; then
  # Nothing to wait for: on mains no session may begin in these seconds.
  never_within 5 test -e "$app/Discharge.txt" || fail "--begin began a session on mains"
  "$sim" unplug --dir "$KTBATTERY_SYSFS" || fail "the simulator did not unplug"
  full_at=$(date +%s.%N)
fi
until_true 10 test -f "$app/Discharge.txt" || fail "--begin began no session (no marker)"
results=$(sed -n 3p "$app/Discharge.txt" | tr -d '\r')
results=${results%/}
begun_at=$(date -r "$results/SessionLength.ini" +%s.%N)
grep -q "QUICK=1" "$results/SessionLength.ini" || fail "the session is not a quick one"
echo "quick session running, results folder $results"

info=$(window "^Information\$" 260) || true
[ -n "$info" ] || fail "no Information box after the quick session"
"$shot" "$info" "$shots/quick_results_saved_$kind.png" || true
[ ! -e "$app/Discharge.txt" ] || fail "the marker is still there after the quick session"
xdotool windowfocus --sync "$info"
xdotool key --clearmodifiers Return
until_true 20 opened "$results/Report.html" || fail "the report was not opened"
kill -0 "$ktpro" 2>/dev/null || fail "KTPro ended after its quick session"
for f in Report.html Discharge.gif Discharge.csv Result.json; do
  [ -s "$results/$f" ] || fail "$results/$f is missing"
done
/usr/bin/python3 "$(dirname "$0")/../ktpro-cli/tests/validate_json.py" \
  "$app/Data/result.schema.json" "$results/Result.json" || fail "Result.json breaks its schema"
/usr/bin/python3 - "$results/Result.json" <<'PY' || fail "Result.json holds no quick estimate"
import json, sys
e = json.load(open(sys.argv[1]))["estimate"]
assert e["quick"] is True and e["first_minutes_prediction"] is None, e
b = e["batteries"][0]
assert b["battery"] == 1 and (b["refused"] or len(b["runtime_from_begin_s_ci95"]) == 2), b
PY
# Later than the report's opening, so that an end soon after it is seen too.
kill -0 "$ktpro" 2>/dev/null || fail "KTPro ended after its quick session"
kill "$ktpro"; wait "$ktpro" 2>/dev/null || true

report=$results/Report.html
grep -q "Quick estimate" "$report" || fail "the report has no Quick estimate section"
readings=$(row "Battery 1: readings")
begin=$(row "Battery 1: running time from the begin charge")
refused=$(row "Battery 1: no estimate")
truth=$(awk "BEGIN { print 2400 - ($begun_at - $full_at) }")
echo "readings: $readings"
echo "from the begin charge: ${begin:-refused: $refused}; truth $truth s"

if [ -z "$begin" ]; then
  [ "$kind" = relative ] || fail "no estimate from mWh readings: $refused"
  [ -n "$refused" ] || fail "neither an estimate nor a refusal"
  echo "PASS: refused ($refused)"
  exit 0
fi
# "0:39:40 (95 % interval 0:37:10 to 0:42:30)"
est=$(seconds "${begin%% *}")
lo=$(seconds "$(echo "$begin" | sed 's/.*interval \([0-9:]*\) to.*/\1/')")
hi=$(seconds "$(echo "$begin" | sed 's/.* to \([0-9:]*\)).*/\1/')")
# One second of room for the whole seconds of the report.
holds "$lo - 1 <= $truth && $truth <= $hi + 1" ||
  fail "the interval $lo..$hi s does not hold the truth $truth s"
case $readings in
*"remaining energy (mWh)"*)
  holds "($est - $truth)^2 <= (0.05 * $truth)^2" ||
    fail "the estimate $est s is not within 5 % of $truth s"
  ;;
*percentages*)
  holds "$hi - $lo >= 0.1 * $truth" ||
    fail "whole percentages gave a narrow interval $lo..$hi s"
  ;;
*) fail "unknown readings: $readings" ;;
esac
echo "PASS: $kind estimate $est s in $lo..$hi s, truth $truth s"
