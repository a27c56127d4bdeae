#!/usr/bin/env bash
# Takes the user's guide's screenshots of the real program: runs the
# demonstration on a virtual display and copies its pictures here.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/run.sh --demo --demo-dir build/demo
cp build/demo/main-window.png build/demo/options-window.png docs/
