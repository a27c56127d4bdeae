#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed program
# from there as a user with a fresh home: the layout is the installed one,
# the commands work through their links in bin/, nothing is written below the
# prefix, and what the program writes lands in the XDG folders.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source=$2
version=$3

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log"
  exit 1
}
app=$prefix/lib/KTPro

# --- Layout -------------------------------------------------------------
for f in ktpro-cli battery-sim KTupdate kt3pack libKTbattery.so libKTBench.so \
         plugins/wattplan.so Data/ktPro.kt3 Data/language.ini Data/result.schema.json; do
  [ -e "$app/$f" ] || fail "missing $app/$f"
done
[ ! -e "$app/portable" ] || fail "the installed program folder carries a portable marker"
commands="ktpro-cli battery-sim KTupdate kt3pack"
[ ! -e "$app/KTPro" ] || commands="KTPro $commands"
for c in $commands; do
  link=$prefix/bin/$c
  [ -L "$link" ] || { fail "$link is not a link"; continue; }
  target=$(readlink "$link")
  [ "${target#/}" = "$target" ] || fail "$link points to an absolute path ($target)"
  [ "$(readlink -f "$link")" = "$(readlink -f "$app/$c")" ] || fail "$link does not lead to $app/$c"
done
for f in share/applications/org.ktpro.KTPro.desktop share/applications/org.ktpro.KTPro.Update.desktop \
         share/metainfo/org.ktpro.KTPro.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.ktpro.KTPro.svg \
         share/icons/hicolor/48x48/apps/org.ktpro.KTPro.png \
         share/man/man1/KTPro.1 share/man/man1/ktpro-cli.1 share/man/man1/KTupdate.1 \
         share/man/man1/kt3pack.1 share/man/man1/battery-sim.1; do
  [ -f "$prefix/$f" ] || fail "missing $prefix/$f"
done
# The libraries are found beside the programs, wherever the prefix is.
if ldd "$app/ktpro-cli" | grep -q 'not found'; then
  fail "ktpro-cli misses libraries:"
  ldd "$app/ktpro-cli" | grep 'not found'
fi

# --- A user's run -------------------------------------------------------
# The program folder must stay as installed; as root, permissions would not
# show a write, so the whole tree is compared before and after.
snapshot() { (cd "$prefix" && find . -printf '%p %y %s %T@\n' | sort); }
snapshot >"$work/before"

export HOME=$work/home
mkdir -p "$HOME" "$work/cwd"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR KTBATTERY_SYSFS
cd "$work/cwd"
export PATH="$prefix/bin:$PATH"

sim=$work/power_supply
battery-sim --dir "$sim" --charge 60 >"$work/sim.log" 2>&1 &
sim_pid=$!
battery-sim wait --dir "$sim" || fail "the installed battery-sim did not start"
KTBATTERY_SYSFS=$sim ktpro-cli battery --json >"$work/battery.json" ||
  fail "ktpro-cli battery failed from the prefix"
grep -q '"Present"' "$work/battery.json" || fail "ktpro-cli battery printed no battery"
ktpro-cli sysinfo --no-gl >/dev/null || fail "ktpro-cli sysinfo failed from the prefix"
kt3pack list "$app/Data/ktPro.kt3" >"$work/members.txt" || fail "kt3pack cannot read the installed data package"
grep -q '^Splash.bmp' "$work/members.txt" || fail "the installed data package lacks Splash.bmp"

# KTupdate on a virtual display: it must come up and stay up (it waits for
# the user) until it is told to end.
rc=0
QT_QPA_PLATFORM=xcb xvfb-run -a -n $((100 + RANDOM % 800)) timeout 4 KTupdate >"$work/ktupdate.log" 2>&1 || rc=$?
[ "$rc" = 124 ] || { fail "KTupdate ended by itself with status $rc"; cat "$work/ktupdate.log"; }

# The whole demonstration with the installed KTPro: a session, its end by
# the empty battery and the results of the next start.
if [ -e "$app/KTPro" ]; then
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
  if ! "$source/tools/run.sh" --demo --no-build --build-dir "$build" \
         --program "$prefix/bin/KTPro" --demo-dir "$work/demo" >"$work/demo.log" 2>&1; then
    fail "the demonstration with the installed KTPro failed:"
    cat "$work/demo.log"
    for log in "$work"/demo/logs/*.log; do
      [ -e "$log" ] && { echo "--- $log"; tail -n 40 "$log"; }
    done
  fi
  data=$HOME/.local/share/KTPro
  [ -f "$data/KTPro.log" ] || fail "no log of the run in $data"
  [ -f "$HOME/.config/KTPro/ktPro.ini" ] || fail "no settings file in $HOME/.config/KTPro"
  report=$(find "$data" -mindepth 2 -maxdepth 2 -name Report.html 2>/dev/null | head -n 1 || true)
  [ -n "$report" ] || fail "no results folder with a report in $data"
  [ ! -e "$data/Discharge.txt" ] || fail "the session marker was left behind after the results"
fi

snapshot >"$work/after"
if ! diff -u "$work/before" "$work/after" >"$work/diff"; then
  fail "files below the prefix changed at run time:"
  cat "$work/diff"
fi
if [ -n "$(ls -A "$work/cwd")" ]; then
  fail "files were written into the current folder:"
  ls -A "$work/cwd"
fi

[ "$failed" = 0 ] && echo "installed layout works from $prefix with version $version"
exit "$failed"
