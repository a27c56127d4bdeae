#!/usr/bin/env bash
# A configure of a tree that lacks a part stops and names it, so that no
# deliverable, module or test leaves the build unseen. Each case configures
# a mirror of the source tree (symbolic links, with one entry left out or
# one added) and stops before anything is compiled; one narrowed configure
# of the whole mirror must pass, so that the failures are the parts' own.
#   missing_part_test.sh SOURCE_DIR WORK_DIR CMAKE GENERATOR
set -euo pipefail
src=$1
work=$2
cmake=$3
generator=$4
rm -rf "$work"
mkdir -p "$work"

# mirror FROM TO OMIT: TO links to every entry of FROM but the path OMIT
# (relative to FROM); the folders on the way to OMIT are made, not linked.
mirror() {
  local from=$1 to=$2 omit=$3 head rest entry name
  head=${omit%%/*}
  rest=""
  [ "$head" != "$omit" ] && rest=${omit#*/}
  mkdir -p "$to"
  for entry in "$from"/* "$from"/.[!.]*; do
    [ -e "$entry" ] || continue
    name=${entry##*/}
    case $name in .git | build | build-*) continue ;; esac
    if [ "$name" = "$head" ]; then
      [ -n "$rest" ] && mirror "$entry" "$to/$name" "$rest"
    else
      ln -s "$entry" "$to/$name"
    fi
  done
}

failed=0
n=0
# expect_failure NAME OMIT ADD EXPECTED [CMAKE ARGS...]: the configure of the
# mirror without OMIT (and with an empty file ADD, when given) fails and
# says EXPECTED.
expect_failure() {
  local name=$1 omit=$2 add=$3 expected=$4 tree out rc
  shift 4
  n=$((n + 1))
  tree=$work/$n-$name
  mirror "$src" "$tree/src" "$omit"
  [ -n "$add" ] && : >"$tree/src/$add"
  out=$("$cmake" -S "$tree/src" -B "$tree/build" -G "$generator" -DKT_BENCHMARKS=OFF "$@" 2>&1) && rc=0 || rc=$?
  if [ "$rc" = 0 ]; then
    echo "FAIL $name: the configure passed"
    failed=1
  # CMake wraps its messages, so lines are joined before the search.
  elif ! tr -s ' \n' '  ' <<<"$out" | grep -qF -- "$expected"; then
    echo "FAIL $name: the configure failed without saying: $expected"
    echo "$out" | tail -20
    failed=1
  else
    echo "ok   $name"
  fi
}

for part in app battery bench wattplan updater; do
  expect_failure "no-$part" "$part" "" "The part \"$part\" is missing"
done
expect_failure no-module-folder app/ui "" "app/ui is missing or has no CMakeLists.txt"
expect_failure no-module-part app/ui/info.cmake "" "/app/ui/info.cmake is missing"
expect_failure unlisted-part app/session/none app/session/extra.cmake "extra.cmake is in no list of parts"
expect_failure unknown-part none "" "KT_PARTS names \"apps\", which is no part of the tree" \
  "-DKT_PARTS=common;apps"
expect_failure part-without-its-needs none "" "The part \"app\" needs \"tools\"" \
  "-DKT_PARTS=common;battery;bench;app"

# The control: the libraries alone, from the same kind of mirror, configure.
tree=$work/control
mirror "$src" "$tree/src" none
if out=$("$cmake" -S "$tree/src" -B "$tree/build" -G "$generator" -DKT_BENCHMARKS=OFF \
    "-DKT_PARTS=common;battery;bench" 2>&1); then
  echo "ok   control: the libraries alone configure"
else
  echo "FAIL control: a configure of the libraries alone failed"
  echo "$out" | tail -20
  failed=1
fi
exit "$failed"
