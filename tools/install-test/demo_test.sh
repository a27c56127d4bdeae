#!/usr/bin/env bash
# The README's run command without a display: the demonstration runs end to
# end and leaves a report that names the Idle mode, a graph, a table and a
# screenshot of the main window.
#   demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY KTBATTERY_SYSFS

if ! "$source/tools/run.sh" --no-build --build-dir "$build" --demo-dir "$work/demo" \
       >"$work/out.txt" 2>&1; then
  cat "$work/out.txt"
  for log in "$work"/demo/logs/*.log; do
    [ -e "$log" ] && { echo "--- $log"; tail -n 40 "$log"; }
  done
  echo "FAIL the demonstration failed"
  exit 1
fi
cat "$work/out.txt"
failed=0
path_of() { sed -n "s/^  $1 *//p" "$work/out.txt"; }
for label in Report Graph Table Screenshot; do
  f=$(path_of "$label")
  [ -n "$f" ] && [ -s "$f" ] || { echo "FAIL no $label file ($f)"; failed=1; }
done
report=$(path_of Report)
grep -q 'Custom' "$report" || { echo "FAIL the report does not name the Idle mode (Custom)"; failed=1; }
head -c 6 "$(path_of Graph)" | grep -q 'GIF89a' || { echo "FAIL the graph is no GIF89a picture"; failed=1; }
head -c 8 "$(path_of Screenshot)" | od -An -c | grep -q 'P   N   G' ||
  { echo "FAIL the screenshot is no PNG"; failed=1; }
exit "$failed"
