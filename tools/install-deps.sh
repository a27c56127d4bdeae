#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: packages already present are not touched, and the package
# lists are refreshed only when something is missing.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # windows, D-Bus (suspend and screen-saver inhibition), OpenGL
  qt6-base-dev libqt6opengl6-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils
  # power-supply events
  libudev-dev
  # the updater: downloads and signature checks
  libcurl4-openssl-dev libsodium-dev
  # the power-scheme plug-in: GNOME settings, X screen-saver timeouts
  libglib2.0-dev libx11-dev libxext-dev
  # window tests on a virtual display, with fonts that are the same everywhere
  xvfb xauth fonts-dejavu-core fonts-liberation
  # Wayland: Qt's platform plug-in, and a headless compositor for the tests
  qt6-wayland weston
  # D-Bus services (UDisks2, logind, power-profiles-daemon) mocked on a
  # private bus in the tests
  dbus dbus-daemon python3-dbusmock
  # the disk's S.M.A.R.T. state from UDisks2 on the system bus
  libdbus-1-dev
  # the end-to-end test types keys as a user would
  xdotool
  # the self-cost benchmarks: peak memory of a command (tools/bench)
  time
  # installation and packages: desktop files, AppStream, man pages, DEB,
  # the MIME database and the archive's package checks
  desktop-file-utils appstream dpkg-dev man-db groff-base shared-mime-info lintian
  # the video playback mode plug-in: GStreamer to build against, its tools to
  # make the test clip (x264 from -ugly, its parser from -bad, the time
  # overlay from -x, VP9/WebM from -good) and the software decoder (-libav)
  # that plays it here
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
  gstreamer1.0-plugins-bad
  gstreamer1.0-libav gstreamer1.0-x
  # the web browsing mode plug-in
  qt6-webengine-dev
  # discharge graph pictures
  libgif-dev
  # reference codec in the package benchmark, CRC-32 of record trailers
  zlib1g-dev
  # Result.json is checked against its schema with a real validator, and the
  # comparison page is rendered by a real browser
  python3-jsonschema chromium
  # fuzzing preset (libFuzzer comes with clang's runtime)
  clang libclang-rt-14-dev
  # the static checks of .clang-tidy (tools/tidy.sh; run-clang-tidy comes with it)
  clang-tidy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
