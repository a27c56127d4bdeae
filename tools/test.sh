#!/usr/bin/env bash
# Sets up the machine, builds everything once and runs the default test set.
# Long runs (labelled "long") stay out; run them with: ctest --preset long
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh
cmake --preset default
cmake --build --preset default
# The static checks of .clang-tidy over the project's own sources (not the
# generated files in the build folders), failing on any finding.
./tools/tidy.sh build
# The machine is shared and the window tests race real servers (X, Weston,
# D-Bus): a test that fails once gets one more run, and the output names it.
retry=(--repeat until-pass:2)
ctest --preset default -j "$(nproc)" "${retry[@]}"

# Everything once more under AddressSanitizer and UndefinedBehaviorSanitizer.
# System libraries keep caches they never free (fontconfig, Mesa, X, D-Bus):
# their leaks are suppressed by name. Mesa's driver is unloaded before the
# leak check, so its frames have no module to name: the OpenGL tests and
# the Wayland runs (whose client library keeps its own) and the mode plug-ins
# (the media and web engines keep theirs to the end) run with the leak
# check off and every other check on.
gl_tests='^(kt_sysinfo_gl_tests|render_window|render_window_scale_.*|ktpro_e2e|ktpro_exit_e2e|ktpro_quick_e2e_energy|ktpro_quick_e2e_relative|demo_run|.*_wayland|videoplay_mode_tests|webloop_mode_tests|ktpro_mode_e2e_.*)$'
export UBSAN_OPTIONS=print_stacktrace=1
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKT_SANITIZE=ON -DKT_BENCHMARKS=OFF -DKT_XVFB_BASE=1110
cmake --build build-sanitize
LSAN_OPTIONS="suppressions=$PWD/tools/sanitizers/lsan.supp" \
  ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" "${retry[@]}" -LE 'long|fuzz' -E "$gl_tests"
ASAN_OPTIONS=detect_leaks=0 \
  ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" "${retry[@]}" -LE 'long|fuzz' -R "$gl_tests"

# The threads of a session (load, sampling, record saves, the crash test,
# the interface thread's relay and a session begun from the main window),
# and the render thread and the throughput test drawing into a real window
# (Xvfb, Mesa's software OpenGL), under ThreadSanitizer. The system
# libraries are built without it and hand memory between their own threads
# unseen: their reports are suppressed by their own frames in tsan.supp.
# Only the test programs of the run below are built (with what they
# start); a test added to the run from another program fails as not built.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKT_TSAN=ON -DKT_BENCHMARKS=OFF -DKT_XVFB_BASE=2110
cmake --build build-tsan --target kt_load_tests kt_log_tests kt_session_tests \
  kt_session_crash_tests kt_session_guards_tests kt_session_conditions_e2e_tests \
  kt_render_tests kt_render_gui_tests kt_mainwin_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/sanitizers/tsan.supp" \
  ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" "${retry[@]}" -LE 'long|fuzz' \
  -R '^(CpuLoad|DiskLoad|Duration|TickSource|LogTest|SessionTest|SessionFaults|Modes/SessionPerMode|Throughput|SamplingThread|RunGuards\.BlockingUiCall|MenuTest\.ShiftF3|render_window_threads$)'
