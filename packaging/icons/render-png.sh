#!/usr/bin/env bash
# Renders the PNG sizes of the icon from its SVG. The PNGs are committed, so
# the build needs no SVG renderer; run this after changing the SVG
# (rsvg-convert comes with Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$size"
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "$size/org.ktpro.KTPro.png" org.ktpro.KTPro.svg
done
