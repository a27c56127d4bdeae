#!/usr/bin/env bash
# Takes the user's guide's screenshots of the real program: runs the
# demonstration on a virtual display and copies its pictures here.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/run.sh --demo --demo-dir build/demo
cp build/demo/main-window.png build/demo/options-window.png docs/

# The comparison page of three hand-made runs, as headless Chromium shows it.
./build/KTPro/ktpro-cli compare --output build/demo/Compare.html \
  tools/ktpro-cli/tests/fixtures/compare >/dev/null
sandbox=()
if [ "$(id -u)" -eq 0 ]; then
  sandbox=(--no-sandbox)
fi
profile=$(mktemp -d)
chromium --headless "${sandbox[@]}" --disable-gpu --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$profile" --hide-scrollbars --window-size=1280,1240 \
  --screenshot="$PWD/docs/compare-page.png" "file://$PWD/build/demo/Compare.html" 2>/dev/null
rm -rf "$profile"
