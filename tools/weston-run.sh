#!/usr/bin/env bash
# Runs a command as a client of a headless Weston of its own, the Wayland
# counterpart of xvfb-run: a private XDG_RUNTIME_DIR holds the compositor's
# socket, so runs that start at the same moment never meet, and the
# compositor is ended (by its process id) when the command is done.
#   weston-run.sh COMMAND [ARGUMENTS...]
# The command gets WAYLAND_DISPLAY, XDG_RUNTIME_DIR, QT_QPA_PLATFORM=wayland and
# QT_IM_MODULE=compose (see below), and no DISPLAY, so that nothing falls back to an X server. Exit status: the
# command's, or 1 when the compositor does not come up.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: weston-run.sh COMMAND [ARGUMENTS...]" >&2; exit 2; }

runtime=$(mktemp -d "${TMPDIR:-/tmp}/kt-weston.XXXXXX")
chmod 700 "$runtime"
socket=kt-wayland-$$
weston_pid=
cleanup() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT

XDG_RUNTIME_DIR=$runtime weston --no-config --backend=headless-backend.so \
  --socket="$socket" --width=1280 --height=1024 --idle-time=0 \
  >"$runtime/weston.log" 2>&1 &
weston_pid=$!

# The socket appears once the compositor listens.
for _ in $(seq 1 100); do
  [ -S "$runtime/$socket" ] && break
  if ! kill -0 "$weston_pid" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
  echo "weston-run.sh: the headless Weston did not come up:" >&2
  cat "$runtime/weston.log" >&2
  exit 1
fi

# Keys that tests send to widgets themselves come from no Wayland input
# device, and Qt's Wayland text-input context (6.4) dereferences the device
# of the last input: the compose context, as on X11, takes such keys.
rc=0
env -u DISPLAY WAYLAND_DISPLAY="$socket" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=wayland \
  QT_IM_MODULE="${QT_IM_MODULE:-compose}" "$@" || rc=$?
exit "$rc"
