# What the end-to-end scripts share; sourced, not run.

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
  sleep 0.3
}
