#!/usr/bin/env bash
# Runs the checks of .clang-tidy over the project's own C and C++ sources,
# with the compile commands of the build folder given (default: build), in
# parallel. Generated code (Qt's moc and resource files, the build folders)
# stays out. Exits non-zero on any finding.
#   tools/tidy.sh [BUILD_DIR] [PATH_REGEX]
# PATH_REGEX narrows the files, e.g. tools/tidy.sh build 'app/session/'.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
only=${2:-}
root=$PWD
runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json" >&2; exit 2; }
folders='(app|battery|bench|common|updater|wattplan|tools)'
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$runner" -p "$build" -clang-tidy-binary "$tidy" -j "$(nproc)" -quiet \
  -header-filter="^$root/$folders/" \
  "^$root/$folders/.*${only}.*\.(c|cpp)\$" >"$log" 2>&1 || status=$?
if sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '(warning|error): ' | sort -u | grep . ; then
  echo "tidy: the findings above must be fixed (or, where a check is wrong for a line, NOLINT with the reason)" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  exit "$status"
fi
echo "tidy: no findings"
