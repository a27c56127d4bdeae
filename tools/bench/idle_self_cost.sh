#!/usr/bin/env bash
# What KTPro costs the machine it measures, side by side with `sleep`: the
# processor time (utime + stime) and the wake-ups (voluntary + involuntary
# context switches) of every thread, read from /proc at the start and the end
# of a window, for the main window alone and then for an Idle session begun
# as a user does (Idle chosen in Options, Shift+F3). A `sleep` started at the
# same moment as each window is measured the same way, so that what the
# machine does anyway shows beside the figures.
#
#   tools/bench/idle_self_cost.sh PROGRAM-FOLDER [SECONDS [WINDOWS]]
#
# PROGRAM-FOLDER is the build's program folder (build/KTPro). SECONDS is the
# length of one window (300 by default), WINDOWS how many windows of each
# kind (3); the median is printed last. Without a display it runs itself
# under xvfb-run. Needs xdotool, xvfb-run and python3 (tools/install-deps.sh).
#
# KT_SELFCOST_PLUGINS=none runs the program folder without its plug-ins
# (a plug-in that links a web engine itself makes the program share OpenGL
# contexts, and the driver's threads then stay in every mode; the shipped
# ones do not). KT_SELFCOST_BUS=ppd gives the program a
# private system bus with a power-profiles-daemon (python3-dbusmock of the
# system's Python), as a notebook has, so that the run conditions' bus
# traffic is measured too.
set -euo pipefail

appdir=$(cd "$1" && pwd)
seconds=${2:-300}
windows=${3:-3}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
. "$(dirname "$0")/../e2e/e2e_lib.sh"
e2e_needs xdotool python3
e2e_program "$appdir" ktpro-selfcost
export KTBATTERY_SYSFS=$work/sim
unset DBUS_SESSION_BUS_ADDRESS
if [ "${KT_SELFCOST_PLUGINS:-}" = none ]; then
  rm -f "$app/plugins"
fi
if [ "${KT_SELFCOST_BUS:-}" = ppd ]; then
  e2e_needs dbus-daemon
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system_bus
  dbus-daemon --session --nofork --nopidfile --address="$DBUS_SYSTEM_BUS_ADDRESS" \
    2>/dev/null & pids+=("$!")
  until_true 10 test -S "$work/system_bus"
  DBUS_SESSION_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS \
    /usr/bin/python3 -m dbusmock --session --template power_profiles_daemon \
    > "$work/ppd-calls.txt" 2>&1 & pids+=("$!")
  until_true 15 env DBUS_SESSION_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" /usr/bin/python3 -c \
    "import dbus; assert dbus.SessionBus().name_has_owner('net.hadess.PowerProfiles')" \
    2>/dev/null
fi
echo "plug-ins: ${KT_SELFCOST_PLUGINS:-as built}; system bus: ${KT_SELFCOST_BUS:-as the machine has}"

sim=$appdir/battery-sim
"$sim" --dir "$KTBATTERY_SYSFS" --charge 100 & pids+=("$!")
"$sim" wait --dir "$KTBATTERY_SYSFS" --timeout 20

"$app/KTPro" > "$work/ktpro.txt" 2>&1 & ktpro=$!
pids+=("$ktpro")
main=$(window "^Kestrolt '05\$" 60) || true
[ -n "$main" ] || { echo "the main window did not appear"; cat "$work/ktpro.txt"; exit 1; }

# One window: KTPro's threads and a fresh `sleep`, both read at the start
# and the end; prints one line of figures and the per-thread table.
measure() { # LABEL
  sleep $((seconds + 5)) & local idle=$!
  python3 - "$1" "$ktpro" "$idle" "$seconds" <<'PY'
import os, sys, time

label, pid, idle, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
tick = os.sysconf("SC_CLK_TCK")

def threads(p):
    out = {}
    for tid in os.listdir(f"/proc/{p}/task"):
        try:
            with open(f"/proc/{p}/task/{tid}/stat") as f:
                stat = f.read()
            with open(f"/proc/{p}/task/{tid}/status") as f:
                status = f.read()
            # The scheduler's own count of the time on a processor, in ns:
            # the clock ticks of utime + stime miss most of a short run.
            with open(f"/proc/{p}/task/{tid}/schedstat") as f:
                run_ns = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            continue  # ended while it was read
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        cpu = int(fields[11]) + int(fields[12])  # utime, stime
        vol = invol = 0
        for line in status.splitlines():
            if line.startswith("voluntary_ctxt_switches:"):
                vol = int(line.split(":")[1])
            elif line.startswith("nonvoluntary_ctxt_switches:"):
                invol = int(line.split(":")[1])
        out[tid] = (name, cpu, vol + invol, vol, run_ns)
    return out

start_k, start_s = threads(pid), threads(idle)
t0 = time.monotonic()
time.sleep(seconds)
end_k, end_s = threads(pid), threads(idle)
span = time.monotonic() - t0

def delta(a, b):
    rows = []
    for tid, (name, cpu, sw, vol, run) in b.items():
        c0, s0, v0, r0 = a[tid][1:] if tid in a else (0, 0, 0, 0)
        rows.append((name, tid, cpu - c0, sw - s0, vol - v0, run - r0))
    return rows

rows = delta(start_k, end_k)
base = delta(start_s, end_s)
cpu = sum(r[2] for r in rows) / tick
wake = sum(r[3] for r in rows)
bcpu = sum(r[2] for r in base) / tick
bwake = sum(r[3] for r in base)
print(f"{label}: {span:.0f} s, {len(rows)} threads | KTPro {100 * cpu / span:.4f} % of one core, "
      f"{wake / span:.3f} wake-ups/s | sleep {100 * bcpu / span:.4f} %, {bwake / span:.3f} /s | "
      f"KTPro/sleep wake-ups {wake / max(bwake, 1):.1f}x")
# Voluntary switches are the thread's own waits ending (a timer, an event,
# an answer); involuntary ones are the scheduler putting it aside while it
# ran, which a loaded machine adds to any thread that runs at all.
print("  thread            tid      cpu ms   run ms   wake-ups  per s  voluntary  involuntary")
for name, tid, c, s, v, run in sorted(rows, key=lambda r: -r[3]):
    if s or c or run:
        print(f"  {name:<16} {tid:>7} {1000 * c / tick:>9.0f} {run / 1e6:>8.1f} {s:>9}"
              f" {s / span:>7.3f} {v:>9} {s - v:>11}")
run_ms = sum(r[5] for r in rows) / 1e6
print(f"  scheduler run time: {run_ms:.1f} ms, {100 * run_ms / 1000 / span:.4f} % of one core")
quiet = sum(1 for r in rows if not r[3] and not r[2] and not r[5])
print(f"  ({quiet} threads neither ran nor woke)")
with open(os.environ["KT_SUMMARY"], "a") as f:
    f.write(f"{label} {100 * cpu / span:.5f} {wake / span:.4f} {len(rows)} "
            f"{sum(r[4] for r in rows) / span:.4f} {100 * run_ms / 1000 / span:.5f}\n")
PY
  kill "$idle" 2>/dev/null || true
  wait "$idle" 2>/dev/null || true
}

export KT_SUMMARY=$work/summary.txt
: > "$KT_SUMMARY"
sleep 5 # the start-up's last repaints
for i in $(seq "$windows"); do measure "main-window"; done

# Idle as the end-to-end test chooses it: "Custom" typed into the mode box,
# then OK, below the brightness row.
click "$main" 129 231
options=$(window "Options\$" 20) || true
[ -n "$options" ] || { echo "the options window did not open"; exit 1; }
xdotool windowfocus --sync "$options"
click "$options" 300 106
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 Custom
click "$options" 370 266
until_true 10 gone "Options\$" || { echo "the options window did not close with OK"; exit 1; }
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers shift+F3
until_true 10 test -f "$app/Discharge.txt" || { echo "Shift+F3 began no session"; exit 1; }
sleep 5 # the session's first repaints
for i in $(seq "$windows"); do measure "idle-session"; done

echo
echo "median of $windows windows of $seconds s (goals: session <= 0.05 % and <= 2 /s,"
echo "main window <= 0.03 % and <= 1 /s):"
python3 - "$KT_SUMMARY" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    label, cpu, wake, n, vol, run = line.split()
    runs.setdefault(label, []).append((float(cpu), float(wake), int(n), float(vol), float(run)))
for label, r in runs.items():
    print(f"  {label:<13} {statistics.median(x[0] for x in r):.4f} % of one core, "
          f"{statistics.median(x[1] for x in r):.3f} wake-ups/s, {r[-1][2]} threads "
          f"(voluntary {statistics.median(x[3] for x in r):.3f} /s; "
          f"scheduler run time {statistics.median(x[4] for x in r):.4f} %)")
PY
if [ "${KT_SELFCOST_BUS:-}" = ppd ]; then
  echo "  power-profiles-daemon calls by the program: $(grep -c ActiveProfile "$work/ppd-calls.txt" || true)"
fi
