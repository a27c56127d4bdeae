# What the end-to-end tests share; sourced after `set -euo pipefail` with
# $appdir (the built program folder), $shot (the screenshot tool) and $shots
# (the screenshot folder) set. It makes $work (removed at the end, with every
# process in $pids ended), a portable program folder $app of its own, a stub
# xdg-open that records into $work/opened.txt, and the simulator's tree in
# $KTBATTERY_SYSFS; $sim is the simulator.

mkdir -p "$shots"
rm -f "$shots"/*.png

for tool in xdotool xvfb-run; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/install-deps.sh)"; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY; run under xvfb-run -a"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ktpro-e2e-XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$app/KTPro.log" ] && { echo "--- KTPro.log"; cat "$app/KTPro.log"; }
  "$shot" screen "$shots/failure.png" 2>/dev/null || true
  exit 1
}

# A portable program folder of its own: the executable copied (AppDir is the
# folder of the real file), everything else linked, Data a folder of its own
# so that the settings file lands here. The data package is copied too: the
# program opens it for writing with a lock, so tests that start at the same
# time would find one shared copy in use.
app=$work/app
mkdir -p "$app/Data"
cp "$appdir/KTPro" "$app/KTPro"
for f in "$appdir"/*.so*; do ln -s "$f" "$app/$(basename "$f")"; done
for f in "$appdir"/Data/*; do ln -s "$f" "$app/Data/$(basename "$f")"; done
rm "$app/Data/ktPro.kt3" && cp "$appdir/Data/ktPro.kt3" "$app/Data/ktPro.kt3"
[ -d "$appdir/plugins" ] && ln -s "$appdir/plugins" "$app/plugins"
touch "$app/portable"

# The desktop's files and the shell's "open" action stay inside $work.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$work/bin" "$XDG_CONFIG_HOME"
cat > "$work/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$*" >> "$work/opened.txt"
STUB
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH
export KTBATTERY_SYSFS=$work/sim
unset DBUS_SESSION_BUS_ADDRESS

sim=$appdir/battery-sim

window() { # NAME TIMEOUT: the id of the visible window called NAME
  timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}
click() { # WINDOW X Y
  xdotool mousemove --window "$1" "$2" "$3" click 1
}
until_true() { # SECONDS COMMAND...: polls COMMAND until it succeeds, or fails
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
gone() { ! visible "$1"; }
opened() { grep -q "$1" "$work/opened.txt" 2>/dev/null; }
