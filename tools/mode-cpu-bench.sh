#!/usr/bin/env bash
# What each load mode costs this machine's processor: the bare render window
# (what every mode opens), "Video playback" (H.264 and VP9) and "Web
# browsing", each run for a while on a virtual display after a warm-up.
# Prints the processor time over the wall time, in percent of one core, and
# each mode's share above the bare window. Software decoding unless the
# machine has a VA-API decoder.
#
#   tools/mode-cpu-bench.sh [BUILD_DIR] [SECONDS] [RESOLUTION]
set -euo pipefail

build=${1:-build}
seconds=${2:-60}
resolution=${3:-1280x720x32}
bench=$build/app/plugins/mode_kit/mode_cpu_bench
appdir=$build/KTPro/plugins
if [ ! -x "$bench" ]; then
  echo "no $bench: build the tree first" >&2
  exit 1
fi

run() {
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$bench" "$@" 2>/dev/null | tail -n 1
}

lines=()
lines+=("$(run - "" "$seconds" "$resolution")")
[ -d "$appdir/videoplay" ] && lines+=("$(run "$appdir/videoplay" "Video playback" "$seconds" "$resolution")")
[ -d "$appdir/videoplay_vp9" ] &&
  lines+=("$(run "$appdir/videoplay_vp9" "Video playback (VP9)" "$seconds" "$resolution")")
[ -d "$appdir/webloop" ] && lines+=("$(run "$appdir/webloop" "Web browsing" "$seconds" "$resolution")")

echo "Processor use at $resolution over $seconds s, $(nproc) processors:"
base=""
for line in "${lines[@]}"; do
  pct=$(sed -E 's/.* ([0-9.]+) % of one core/\1/' <<<"$line")
  if [ -z "$base" ]; then
    base=$pct
    echo "$line"
  else
    awk -v l="$line" -v p="$pct" -v b="$base" \
      'BEGIN { printf "%s   (%.1fx the bare window)\n", l, (b > 0 ? p / b : 0) }'
  fi
done
