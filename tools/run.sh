#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it.
#
# With a display, KTPro starts as usual; on a machine without a battery of its
# own the simulated battery (battery-sim) stands in for one. Without a display
# a short demonstration runs on a virtual display instead: the simulated
# battery, KTPro started, the Idle mode chosen in the Options window and begun
# with Shift+F3, the battery running empty and ending the process, KTPro
# started again for the results, and the paths of the report, graph, table
# and a screenshot of the main window printed at the end.
#
#   ./tools/run.sh [ARGS...]      ARGS go to KTPro (record files)
#   ./tools/run.sh --demo         the demonstration, even with a display
#
# Options before ARGS:
#   --demo             run the demonstration
#   --no-build         use the build as it is (no package install, no build)
#   --build-dir DIR    the build tree (default build, the default preset's)
#   --program FILE     the KTPro to run (default BUILD/KTPro/KTPro); an
#                      installed one keeps its files in the XDG folders
#   --demo-dir DIR     the demonstration's folder (default BUILD/demo): its
#                      copy of the portable program folder and the screenshots
#   --session S        seconds from the start of the session to the empty
#                      battery in the demonstration (default 70)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
# Ending by a signal still runs the clean-up traps below.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

demo=0
build=1
build_dir=build
program=
demo_dir=
session_seconds=70
inner=0
while [ $# -gt 0 ]; do
  case "$1" in
    --demo) demo=1 ;;
    --no-build) build=0 ;;
    --build-dir) build_dir=${2:?--build-dir needs a folder}; shift ;;
    --program) program=${2:?--program needs a file}; shift ;;
    --demo-dir) demo_dir=${2:?--demo-dir needs a folder}; shift ;;
    --session) session_seconds=${2:?--session needs seconds}; shift ;;
    --demo-inner) inner=1 ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done
case "$session_seconds" in
  ''|*[!0-9]*) echo "run.sh: --session wants whole seconds" >&2; exit 2 ;;
esac
build_dir=$(cd "$top" && mkdir -p "$build_dir" && cd "$build_dir" && pwd)
demo_dir=${demo_dir:-$build_dir/demo}

if [ "$build" = 1 ] && [ "$inner" = 0 ]; then
  ./tools/install-deps.sh
  if [ "$build_dir" = "$top/build" ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default
  else
    cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build_dir"
  fi
fi

appdir=$build_dir/KTPro
has_display() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }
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
say() { echo "run.sh: $*" >&2; }
fail() { say "$*"; exit 1; }

# --- Until the main program is built: what the battery library reads -------
if [ -z "$program" ] && [ ! -x "$appdir/KTPro" ]; then
  say "KTPro is not part of this build; showing what the battery library reads instead"
  if [ -z "${KTBATTERY_SYSFS:-}" ] && ! has_battery; then
    sim_dir=$(mktemp -d)
    "$appdir/battery-sim" --dir "$sim_dir" --charge 85 --speed 60 &
    sim_pid=$!
    trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$sim_dir"' EXIT
    "$appdir/battery-sim" wait --dir "$sim_dir"
    export KTBATTERY_SYSFS="$sim_dir"
    say "no battery on this machine: using the simulated battery in $sim_dir"
  fi
  "$appdir/ktpro-cli" battery "$@"
  exit
fi

# --- With a display: the program itself -------------------------------------
if [ "$demo" = 0 ] && [ "$inner" = 0 ] && has_display; then
  program=${program:-$appdir/KTPro}
  bindir=$(dirname "$program")
  if [ -z "${KTBATTERY_SYSFS:-}" ] && ! has_battery; then
    sim_dir=$(mktemp -d)
    "$bindir/battery-sim" --dir "$sim_dir" --charge 85 --speed 60 &
    sim_pid=$!
    trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$sim_dir"' EXIT
    "$bindir/battery-sim" wait --dir "$sim_dir"
    export KTBATTERY_SYSFS="$sim_dir"
    say "no battery on this machine: KTPro runs on the simulated battery in $sim_dir"
  fi
  "$program" "$@"
  exit
fi

# --- Without a display: the demonstration on a virtual display --------------
if [ "$inner" = 0 ]; then
  for tool in xvfb-run xdotool; do
    command -v "$tool" >/dev/null || fail "the demonstration needs $tool (tools/install-deps.sh installs it)"
  done
  say "no display: running the demonstration on a virtual display (about two minutes)"
  # xvfb-run -a takes the first free display from -n on; a random start keeps
  # runs that begin at the same moment (parallel tests) apart.
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" \
    "$top/tools/run.sh" --demo-inner --no-build \
    --build-dir "$build_dir" ${program:+--program "$program"} --demo-dir "$demo_dir" \
    --session "$session_seconds"
fi

export QT_QPA_PLATFORM=xcb
shot_tool=$build_dir/tools/window-shot/kt-window-shot
[ -x "$shot_tool" ] || fail "$shot_tool is missing; build the target kt-window-shot"

mkdir -p "$demo_dir"
demo_dir=$(cd "$demo_dir" && pwd)
if [ -z "$program" ]; then
  # A fresh copy of the portable program folder, so that the demonstration's
  # marker and results never meet a session of the build tree's program.
  rm -rf "$demo_dir/KTPro"
  cp -a "$appdir" "$demo_dir/KTPro"
  # What a run of the build tree's program wrote is not part of the program.
  rm -f "$demo_dir/KTPro/Discharge.txt" "$demo_dir/KTPro/KTPro.log" "$demo_dir/KTPro/delete.me" \
    "$demo_dir/KTPro/Data/ktPro.ini"
  find "$demo_dir/KTPro" -mindepth 1 -maxdepth 1 -type d -regextype posix-extended \
    -regex '.*/[0-9]+_[0-9]+_[0-9]+_[0-9]+' -exec rm -rf {} +
  program=$demo_dir/KTPro/KTPro
fi
bindir=$(dirname "$program")
real_appdir=$(dirname "$(readlink -f "$program")")
if [ -e "$real_appdir/portable" ]; then
  writable_root=$real_appdir
else
  data_home=${XDG_DATA_HOME:-}
  case "$data_home" in /*) ;; *) data_home=$HOME/.local/share ;; esac
  writable_root=$data_home/KTPro
fi
[ ! -e "$writable_root/Discharge.txt" ] ||
  fail "$writable_root/Discharge.txt names an interrupted session; let KTPro process it first"

# The programs' output stays beside the screenshots, for a look afterwards.
logs=$demo_dir/logs
rm -rf "$logs"
mkdir -p "$logs"
work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
  done
  for p in "${pids[@]}"; do
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The report is "opened" by a stand-in for xdg-open that only notes it.
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/opened"
EOF
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

sim=$work/power_supply
export KTBATTERY_SYSFS=$sim
start_sim() {
  "$bindir/battery-sim" --dir "$sim" "$@" >>"$logs/battery-sim.log" 2>&1 &
  sim_pid=$!
  pids+=("$sim_pid")
  "$bindir/battery-sim" wait --dir "$sim" || fail "the simulated battery did not start"
}
# A killed child stays a zombie until it is waited for; that is not alive.
alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# Waits up to $1 seconds for a visible window whose name matches $2 and
# prints its id.
find_window() {
  local deadline=$((SECONDS + $1)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    if [ -n "${kt_pid:-}" ] && ! alive "$kt_pid"; then
      return 1
    fi
    sleep 0.3
  done
  return 1
}
press() { # window, keys...
  local w=$1
  shift
  xdotool windowfocus "$w" 2>/dev/null || true
  sleep 0.3
  xdotool key "$@"
}
click() { # window, x, y (client pixels)
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.5
}

main_title="^Kestrolt '05\$"
options_title="^Kestrolt '05 - Options\$"

# 1. The simulated battery, full and off the mains, and the program.
say "starting the simulated battery and KTPro"
start_sim --charge 100 --ac offline
"$program" >"$logs/KTPro-1.log" 2>&1 &
kt_pid=$!
pids+=("$kt_pid")
main=$(find_window 90 "$main_title") || fail "the main window did not appear (see $logs/KTPro-1.log)"
sleep 1

# 2. The Idle mode, chosen in the Options window as a user would.
say "choosing the Idle mode in the Options window"
click "$main" 129 231
options=$(find_window 20 "$options_title") || fail "the Options window did not open"
click "$options" 320 106
xdotool key Down Down Return
sleep 0.5
"$shot_tool" "$options" "$demo_dir/options-window.png" || say "no screenshot of the Options window"
click "$options" 370 266 # OK, below the brightness row

# 3. Shift+F3 begins the session; the battery now runs empty in
#    $session_seconds seconds and switches the "notebook" off.
say "beginning the session with Shift+F3"
press "$main" shift+F3
deadline=$((SECONDS + 20))
until [ -e "$writable_root/Discharge.txt" ]; do
  [ $SECONDS -lt $deadline ] || fail "Shift+F3 began no session (no marker in $writable_root)"
  alive "$kt_pid" || fail "KTPro ended before the session began (see $logs/KTPro-1.log)"
  sleep 0.3
done
results_dir=$(sed -n '3p' "$writable_root/Discharge.txt" | tr -d '\r')
charge=$(cat "$sim/BAT0/capacity" 2>/dev/null || echo 100)
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
start_sim --charge "$charge" --ac offline --empty-after "$session_seconds" --kill-at-empty "$kt_pid"
say "session running; the battery is empty in $session_seconds s"

sleep 15
"$shot_tool" "$main" "$demo_dir/main-window.png" || fail "no screenshot of the main window"

# Bash reports the killed job on standard error; the line below says it
# plainly, so the report is kept out of the way.
exec 3>&2 2>/dev/null
deadline=$((SECONDS + session_seconds + 30))
while alive "$kt_pid"; do
  [ $SECONDS -lt $deadline ] || { exec 2>&3; fail "the empty battery did not end KTPro"; }
  sleep 1
done
status=0
wait "$kt_pid" || status=$?
exec 2>&3 3>&-
[ "$status" = 137 ] || fail "KTPro ended by itself during the session (status $status, see $logs/KTPro-1.log)"
say "the battery ran empty and ended KTPro"

# 4. Back on the mains, the next start turns the record into the results.
"$bindir/battery-sim" plug --dir "$sim" || true
say "starting KTPro again for the results"
"$program" >"$logs/KTPro-2.log" 2>&1 &
kt_pid=$!
pids+=("$kt_pid")
deadline=$((SECONDS + 120))
while alive "$kt_pid"; do
  [ $SECONDS -lt $deadline ] || fail "KTPro did not end after the results (see $logs/KTPro-2.log)"
  if box=$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -n 1) && [ -n "$box" ]; then
    "$shot_tool" "$box" "$demo_dir/error.png" || true
    fail "KTPro showed an error box (see $demo_dir/error.png and $logs/KTPro-2.log)"
  fi
  for title in '^Information$' '^Warning$'; do
    if box=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1) && [ -n "$box" ]; then
      press "$box" Return
    fi
  done
  sleep 0.5
done
wait "$kt_pid" 2>/dev/null || true

results_dir=${results_dir%/}
if [ -z "$results_dir" ] || [ ! -e "$results_dir/Report.html" ]; then
  results_dir=$(find "$writable_root" -mindepth 2 -maxdepth 2 -name Report.html -printf '%T@ %h\n' |
    sort -n | tail -n 1 | cut -d' ' -f2-)
fi
missing=0
echo
echo "Demonstration finished."
for entry in "Report:Report.html" "Graph:Discharge.gif" "Table:Discharge.csv"; do
  label=${entry%%:*}
  file=$results_dir/${entry#*:}
  printf '  %-11s %s\n' "$label" "$file"
  [ -s "$file" ] || { say "missing: $file"; missing=1; }
done
printf '  %-11s %s\n' "Screenshot" "$demo_dir/main-window.png"
if [ -s "$work/opened" ]; then
  printf '  %-11s %s\n' "Opened" "$(head -n 1 "$work/opened")"
fi
exit "$missing"
