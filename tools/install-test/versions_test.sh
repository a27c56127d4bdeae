#!/usr/bin/env bash
# Every command answers --version with "NAME VERSION" and --help with its
# usage on standard output, both with status 0 and without a display.
#   versions_test.sh VERSION NAME=PROGRAM...
set -euo pipefail
version=$1
shift
unset DISPLAY WAYLAND_DISPLAY
failed=0
for entry in "$@"; do
  name=${entry%%=*}
  program=${entry#*=}
  out=$(timeout 20 "$program" --version 2>&1) && rc=0 || rc=$?
  if [ "$rc" != 0 ] || [ "$out" != "$name $version" ]; then
    echo "FAIL $name --version: status $rc, printed: $out"
    failed=1
  fi
  out=$(timeout 20 "$program" --help 2>/dev/null) && rc=0 || rc=$?
  if [ "$rc" != 0 ] || ! grep -qi '^usage:' <<<"$out"; then
    echo "FAIL $name --help: status $rc, no usage on standard output"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "all $# commands answer --version and --help"
exit "$failed"
