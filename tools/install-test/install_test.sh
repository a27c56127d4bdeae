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
for f in share/applications/org.ktpro.KTPro.desktop \
         share/metainfo/org.ktpro.KTPro.metainfo.xml share/mime/packages/org.ktpro.KTPro.xml \
         share/doc/ktpro/copyright share/doc/ktpro/changelog.gz \
         share/icons/hicolor/scalable/apps/org.ktpro.KTPro.svg \
         share/icons/hicolor/48x48/apps/org.ktpro.KTPro.png \
         share/man/man1/KTPro.1.gz share/man/man1/ktpro-cli.1.gz share/man/man1/KTupdate.1.gz \
         share/man/man1/kt3pack.1.gz share/man/man1/battery-sim.1.gz; do
  [ -f "$prefix/$f" ] || fail "missing $prefix/$f"
done
[ ! -e "$prefix/share/applications/org.ktpro.KTPro.Update.desktop" ] ||
  fail "the installed layout carries the updater's menu entry, which only portable folders need"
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

# --- A user without root -------------------------------------------------
# The installed commands as the unprivileged user nobody, on a fixture
# machine whose firmware table and disk node only root may read, as on a
# real one: the facts come from udev's database, and where nothing gives
# them the report says that they need root.
machine=$work/machine
mkdir -p "$machine/sys/firmware/dmi/tables" "$machine/sys/block/sda/device" "$machine/dev" \
         "$machine/run/udev/data"
printf '\021\030\000\000' >"$machine/sys/firmware/dmi/tables/DMI"
chmod 0400 "$machine/sys/firmware/dmi/tables/DMI"
: >"$machine/dev/sda"
chmod 0600 "$machine/dev/sda"
echo 8:0 >"$machine/sys/block/sda/dev"
echo 0 >"$machine/sys/block/sda/removable"
printf 'E:ID_MODEL_ENC=Fixture\\x20Disk\nE:ID_SERIAL_SHORT=FX123\nE:ID_REVISION=1.0\n' \
  >"$machine/run/udev/data/b8:0"
chmod -R a+rX "$work"
chmod 0400 "$machine/sys/firmware/dmi/tables/DMI"
chmod 0600 "$machine/dev/sda"
as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/nobody" "$@"; }
if as_user cat "$machine/dev/sda" 2>/dev/null; then
  fail "the unprivileged user reads a root-only file; the check below would prove nothing"
fi
printf 'E:MEMORY_DEVICE_0_SIZE=8589934592\nE:MEMORY_DEVICE_1_PRESENT=0\n' \
  >"$machine/run/udev/data/+dmi:id"
chmod a+r "$machine/run/udev/data/+dmi:id"
as_user env KTSYSINFO_ROOT="$machine" "$prefix/bin/ktpro-cli" sysinfo --json --no-gl \
  >"$work/nobody-sysinfo.json" 2>"$work/nobody-sysinfo.err" ||
  { fail "ktpro-cli sysinfo failed for a user without root"; cat "$work/nobody-sysinfo.err"; }
python3 - "$work/nobody-sysinfo.json" <<'PY' || fail "the unprivileged user's facts are not udev's"
import json, sys
facts = json.load(open(sys.argv[1]))
assert facts["SlotCount"] == 2 and facts["SlotSize"][:2] == [8192, 0], facts["SlotSize"]
assert (facts["HDDModel"], facts["HDDSerial"], facts["HDDFirmware"]) == ("Fixture Disk", "FX123", "1.0")
PY
record=$(find "$HOME/.local/share/KTPro" -name Discharge.ktg 2>/dev/null | head -n 1 || true)
if [ -e "$app/KTPro" ] && [ -z "$record" ]; then
  fail "the demonstration left no record in its results folder"
fi
if [ -n "$record" ]; then
  rm "$machine/run/udev/data/+dmi:id"
  mkdir -m 0777 "$work/nobody-results"
  cp "$record" "$work/record.ktg"
  chmod a+r "$work/record.ktg"
  if as_user env KTSYSINFO_ROOT="$machine" "$prefix/bin/ktpro-cli" results "$work/record.ktg" \
       "$work/nobody-results" >"$work/nobody-results.log" 2>&1; then
    page=$(iconv -f windows-1251 -t utf-8 "$work/nobody-results/Report.html")
    grep -q 'needs root: only root may read the firmware' <<<"$page" ||
      fail "the report of a user without root does not say that the memory modules need root"
    grep -q 'needs root: the disk answers only root' <<<"$page" ||
      fail "the report of a user without root does not say that the disk's state needs root"
  else
    fail "ktpro-cli results failed for a user without root:"
    cat "$work/nobody-results.log"
  fi
  # The record's samples as CSV, read by Python's own CSV reader.
  "$prefix/bin/ktpro-cli" record --csv "$record" >"$work/record.csv" ||
    fail "ktpro-cli record --csv failed on the demonstration's record"
  python3 - "$work/record.csv" <<'PY' || fail "the record's CSV is not the table it should be"
import csv, sys
with open(sys.argv[1], newline="") as f:
    rows = list(csv.reader(f))
assert rows[0] == ["Battery", "Time (min)", "Charge (%)", "Rate (mW)"], rows[0]
assert len(rows) > 2
for battery, minutes, charge, rate in rows[1:]:
    assert battery in ("1", "2") and float(minutes) >= 0 and 0 <= int(charge) <= 100, rows
    int(rate)
PY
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
