#!/usr/bin/env bash
# Leaving the program during a session, as a user does, in each built-in
# mode, on a virtual X server (run it under xvfb-run -a): KTPro started, the
# mode chosen in the options window, Shift+F3, then the Exit button. The
# program must end by itself with status 0 and no message box, and the
# session marker must stay for the next start.
#
#   ktpro_exit_e2e.sh PROGRAM-FOLDER SCREENSHOT-TOOL SCREENSHOT-FOLDER
set -euo pipefail

appdir=$1
shot=$2
shots=$3
mkdir -p "$shots"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
e2e_needs xdotool
e2e_program "$appdir" ktpro-exit
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH
# A battery that discharges slowly and never runs empty during the test.
export KTBATTERY_SYSFS=$here/../../battery/tests/fixtures/one_energy
unset DBUS_SESSION_BUS_ADDRESS

fail() {
  echo "FAIL: $*"
  [ -f "$app/KTPro.log" ] && { echo "--- KTPro.log"; cat "$app/KTPro.log"; }
  "$shot" screen "$shots/exit_failure.png" 2>/dev/null || true
  exit 1
}

for mode in "Classic" "Reader's test" "Custom"; do
  rm -f "$app/Discharge.txt"
  "$app/KTPro" > "$work/run.txt" 2>&1 & ktpro=$!
  pids=("$ktpro")
  main=$(window "^Kestrolt '05\$" 60) || true
  [ -n "$main" ] || fail "$mode: the main window did not appear"
  xdotool windowfocus --sync "$main"
  until_true 10 on_top "$main" 129 231 || fail "$mode: the main window stays covered"
  click "$main" 129 231
  options=$(window "Options\$" 20) || true
  [ -n "$options" ] || fail "$mode: the options window did not open"
  xdotool windowfocus --sync "$options"
  click "$options" 300 106
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 50 "$mode"
  click "$options" 370 266 # OK, below the brightness row
  until_true 10 gone "Options\$" || fail "$mode: the options window did not close with OK"
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  xdotool key --clearmodifiers shift+F3
  until_true 10 test -f "$app/Discharge.txt" || fail "$mode: Shift+F3 began no session (no marker)"
  # The scene's and the reader's windows cover the main window: once the
  # mode's window is up, the main window is raised above it.
  case $mode in
  Classic) cover="OpenGL Render\$" ;;
  "Reader's test") cover="Readers' benchmark\$" ;;
  *) cover="" ;;
  esac
  [ -z "$cover" ] || until_true 10 visible "$cover" || fail "$mode: the session's window did not appear"
  xdotool windowraise "$main"
  until_true 10 on_top "$main" 370 231 || fail "$mode: the main window stays covered"
  click "$main" 370 231 # Exit
  set +e
  timeout 20 tail --pid="$ktpro" -f /dev/null
  ended=$?
  set -e
  if [ "$ended" -ne 0 ]; then
    "$shot" screen "$shots/exit_$mode.png" 2>/dev/null || true
    fail "$mode: the program did not end after Exit (a message box?)"
  fi
  set +e
  wait "$ktpro"; status=$?
  set -e
  pids=()
  [ "$status" -eq 0 ] || fail "$mode: the program ended with status $status"
  [ -f "$app/Discharge.txt" ] || fail "$mode: leaving the program threw the session away (no marker)"
  echo "ok: $mode, the marker stays"
done
echo "PASS"
