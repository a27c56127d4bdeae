#!/usr/bin/env bash
# Sets up the machine, builds everything once and runs the default test set.
# Long runs (labelled "long") stay out; run them with: ctest --preset long
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default -j "$(nproc)"
