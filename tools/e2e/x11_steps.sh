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

# Opens Options from the main window and types MODE into the mode box (the
# box takes typed text; "Custom" is the Idle mode); prints the options
# window's id and leaves it open for options_ok. Fails without the window.
options_type_mode() { # MAIN MODE
  local options
  click "$1" 129 231
  options=$(window "Options\$" 20) || true
  [ -n "$options" ] || return 1
  xdotool windowfocus --sync "$options"
  click "$options" 300 106
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 50 "$2"
  echo "$options"
}
options_ok() { # OPTIONS: its OK (below the brightness row); fails if it stays open
  click "$1" 370 266
  until_true 10 gone "Options\$"
}
