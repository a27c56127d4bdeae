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
program_folder() {
  local appdir=$1 app=$2 f
  mkdir -p "$app/Data"
  cp "$appdir/KTPro" "$app/KTPro"
  for f in "$appdir"/*.so*; do ln -s "$f" "$app/$(basename "$f")"; done
  for f in "$appdir"/Data/*; do ln -s "$f" "$app/Data/$(basename "$f")"; done
  [ -d "$appdir/plugins" ] && ln -s "$appdir/plugins" "$app/plugins"
  touch "$app/portable"
}

window() { # NAME TIMEOUT: the id of the visible window called NAME
  timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

click() { # WINDOW X Y
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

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
