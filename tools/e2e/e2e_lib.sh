# What the end-to-end scripts share; sourced, not run.

# e2e_begin NAME: a scratch folder in $work, removed at the end together with
# every process whose id the script adds to $pids.
e2e_begin() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  pids=()
  trap e2e_end EXIT
}
e2e_end() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}

# program_folder APPDIR APP: a portable program folder of its own in APP:
# the executable copied (AppDir is the folder of the real file), everything
# else linked, Data a folder of its own so that the settings file lands here.
# The data package is copied too: the program opens it for writing with a
# lock, so tests that start at the same time would find one shared copy in
# use.
program_folder() {
  local appdir=$1 app=$2 f
  mkdir -p "$app/Data"
  cp "$appdir/KTPro" "$app/KTPro"
  for f in "$appdir"/*.so*; do ln -s "$f" "$app/$(basename "$f")"; done
  for f in "$appdir"/Data/*; do ln -s "$f" "$app/Data/$(basename "$f")"; done
  rm "$app/Data/ktPro.kt3" && cp "$appdir/Data/ktPro.kt3" "$app/Data/ktPro.kt3"
  [ -d "$appdir/plugins" ] && ln -s "$appdir/plugins" "$app/plugins"
  touch "$app/portable"
}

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
never_within() { # SECONDS COMMAND...: true when COMMAND fails throughout SECONDS
  local deadline=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$deadline" ]; do
    ! "$@" || return 1
    sleep 0.2
  done
  ! "$@"
}
on_top() { # WINDOW X Y: the pointer at X Y of WINDOW is over WINDOW itself, not a cover
  xdotool mousemove --window "$1" "$2" "$3" 2>/dev/null || return 1
  [ "$(xdotool getmouselocation --shell 2>/dev/null | sed -n 's/^WINDOW=//p')" = "$1" ]
}
visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
gone() { ! visible "$1"; }
opened() { grep -q "$1" "$work/opened.txt" 2>/dev/null; }

# e2e_needs TOOL...: fails unless each tool and a display are there.
e2e_needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/install-deps.sh)"; exit 1; }
  done
  [ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY; run under xvfb-run -a"; exit 1; }
}

# e2e_program APPDIR NAME: e2e_begin NAME, a program folder of its own in
# $app and the desktop's files inside $work.
e2e_program() {
  e2e_begin "$2"
  app=$work/app
  program_folder "$1" "$app"
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
  mkdir -p "$XDG_CONFIG_HOME"
}

# e2e_session NAME: what a benchmark session on the simulated battery needs,
# with $appdir (the built program folder), $shot (the screenshot tool) and
# $shots (the screenshot folder) set: e2e_program, a stub xdg-open that
# records into $work/opened.txt, the simulator's tree in $KTBATTERY_SYSFS,
# $sim the simulator, and fail MESSAGE.
e2e_session() {
  mkdir -p "$shots"
  rm -f "$shots"/*.png
  e2e_needs xdotool xvfb-run
  e2e_program "$appdir" "$1"
  mkdir -p "$work/bin"
  cat > "$work/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$*" >> "$work/opened.txt"
STUB
  chmod +x "$work/bin/xdg-open"
  export PATH=$work/bin:$PATH
  export KTBATTERY_SYSFS=$work/sim
  unset DBUS_SESSION_BUS_ADDRESS
  sim=$appdir/battery-sim
}

fail() {
  echo "FAIL: $*"
  [ -f "$app/KTPro.log" ] && { echo "--- KTPro.log"; cat "$app/KTPro.log"; }
  [ -n "${shot:-}" ] && "$shot" screen "$shots/failure.png" 2>/dev/null || true
  exit 1
}
