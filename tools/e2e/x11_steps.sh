# The steps a user takes in KTPro's windows, for the scripts that drive it
# on a virtual X server with xdotool (sourced, not run, once $work names
# the script's scratch folder).

# The background processes started (their ids go into pids) end, and the
# scratch folder goes, when the script does.
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

window() { # NAME TIMEOUT: the id of the visible window called NAME
  timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}
click() { # WINDOW X Y
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}
# Opens Options from the main window and types MODE into the mode box (the
# box takes typed text; "Custom" is the Idle mode); prints the options
# window's id and leaves it open for its OK (options_ok). Fails without it.
options_type_mode() { # MAIN MODE
  local options
  click "$1" 129 231
  options=$(window "Options\$" 20) || true
  [ -n "$options" ] || return 1
  xdotool windowfocus --sync "$options"
  click "$options" 300 106
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 50 "$2"
  sleep 0.5
  echo "$options"
}
options_ok() { # OPTIONS
  click "$1" 370 242
  sleep 1
}
