#!/usr/bin/env bash
# Sets up the machine, builds everything once and runs the default test set.
# Long runs (labelled "long") stay out; run them with: ctest --preset long
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default -j "$(nproc)"

# The battery library reads outside input (sysfs); its tests run once more
# under AddressSanitizer and UndefinedBehaviorSanitizer. The build is small.
cmake -S . -B build-sanitize-battery -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKT_SANITIZE=ON -DKT_BENCHMARKS=OFF -DKT_PARTS="common;battery"
cmake --build build-sanitize-battery
ctest --test-dir build-sanitize-battery --output-on-failure -j "$(nproc)"
