#!/usr/bin/env bash
# Builds the portable archive and the Debian package with CPack and checks
# what they hold.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" -G "TGZ;DEB") \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }

# The portable archive: one folder, the program folder with its marker.
tgz=$(ls "$work"/out/*.tar.gz)
tar -tzf "$tgz" | sort >"$work/tgz.txt"
top="KTPro-$version"
for f in portable ktpro-cli battery-sim KTupdate kt3pack libKTbattery.so libKTBench.so \
         plugins/wattplan.so Data/ktPro.kt3 Data/language.ini Data/result.schema.json; do
  grep -qx "\(\./\)\?$top/$f" "$work/tgz.txt" || fail "the archive lacks $top/$f"
done
if grep -v "^\(\./\)\?$top/" "$work/tgz.txt" | grep -q .; then
  fail "the archive holds files outside $top/:"
  grep -v "^\(\./\)\?$top/" "$work/tgz.txt"
fi
for f in LICENSE org.ktpro.KTPro.Update.desktop; do
  grep -qx "\(\./\)\?$top/$f" "$work/tgz.txt" || fail "the archive lacks $top/$f"
done
grep -q "share/" "$work/tgz.txt" && fail "the portable archive carries the installed layout's share/"

# The Debian package: the installed layout below /usr, no marker, and the
# run-time dependencies dpkg-shlibdeps found plus those opened at run time.
deb=$(ls "$work"/out/*.deb)
dpkg-deb --info "$deb" >"$work/info.txt"
dpkg-deb --contents "$deb" >"$work/contents.txt"
depends=$(sed -n 's/^ Depends: //p' "$work/info.txt")
for dep in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libudev1 libcurl4 libsodium23 libgif7 \
           libglib2.0-0 libx11-6 xdg-utils; do
  grep -q "\b$dep\b" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
grep -q 'libgl1-mesa-dri' <<<"$depends" && fail "Depends names a particular OpenGL driver: $depends"
recommends=$(sed -n 's/^ Recommends: //p' "$work/info.txt")
grep -q '\bqt6-wayland\b' <<<"$recommends" || fail "Recommends lacks qt6-wayland: $recommends"
# The mode plug-ins are optional: the libraries only they link, and the
# GStreamer parts the video modes find at run time, are recommended, so that
# the package installs without them. Each mode: its plug-in, a file its
# folder carries, what it needs.
grep -Eq '\blib(gstreamer|gst|qt6webengine)' <<<"$depends" &&
  fail "Depends names a library of the mode plug-ins: $depends"
video="libgstreamer1.0-0 gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav"
for mode in "videoplay loop-1080p30-h264.mp4 $video" "videoplay_vp9 loop-1080p30-vp9.webm $video" \
            "webloop pages/video.html libqt6webenginewidgets6 libqt6webenginecore6-bin"; do
  set -- $mode
  grep -q " \./usr/lib/KTPro/plugins/$1/$1\.so\( \|$\)" "$work/contents.txt" || continue
  grep -q " \./usr/lib/KTPro/plugins/$1/$2\( \|$\)" "$work/contents.txt" ||
    fail "the package lacks plugins/$1/$2"
  shift 2
  for dep in "$@"; do
    grep -q "\b$dep\b" <<<"$recommends" || fail "Recommends lacks $dep: $recommends"
  done
done
grep -q '^ Package: ktpro$' "$work/info.txt" || fail "the package is not named ktpro"
grep -q "^ Version: $version\$" "$work/info.txt" || fail "the package version is not $version"
for f in ./usr/lib/KTPro/ktpro-cli ./usr/lib/KTPro/libKTbattery.so.1 ./usr/lib/KTPro/plugins/wattplan.so \
         ./usr/lib/KTPro/Data/ktPro.kt3 ./usr/share/applications/org.ktpro.KTPro.desktop \
         ./usr/share/metainfo/org.ktpro.KTPro.metainfo.xml ./usr/share/man/man1/ktpro-cli.1.gz \
         ./usr/share/mime/packages/org.ktpro.KTPro.xml \
         ./usr/share/doc/ktpro/copyright ./usr/share/doc/ktpro/changelog.gz \
         ./usr/share/icons/hicolor/256x256/apps/org.ktpro.KTPro.png; do
  grep -q " $f\( \|$\)" "$work/contents.txt" || fail "the package lacks $f"
done
grep -q ' \./usr/bin/ktpro-cli -> \.\./lib/KTPro/ktpro-cli$' "$work/contents.txt" ||
  fail "the package's /usr/bin/ktpro-cli is not a link into /usr/lib/KTPro"
grep -q 'KTPro/portable' "$work/contents.txt" && fail "the package carries a portable marker"
grep -q 'Update\.desktop' "$work/contents.txt" &&
  fail "the package carries the updater's menu entry, which only portable folders need"

# What a distribution's archive checks. Every tag that is an error or a
# warning fails; the package carries no overrides.
if ! lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1; then
  fail "lintian:"
  grep -v 'root privileges' "$work/lintian.txt"
fi
dpkg-deb --ctrl-tarfile "$deb" | tar -t >"$work/control.txt"
grep -Eq 'postinst|postrm' "$work/control.txt" && fail "the package has maintainer scripts:" && cat "$work/control.txt"

# Both run where they are unpacked: the stripped programs find their
# libraries beside them.
mkdir "$work/tgz" "$work/deb"
tar -xzf "$tgz" -C "$work/tgz"
dpkg-deb -x "$deb" "$work/deb"
for app in "$work/tgz/$top" "$work/deb/usr/lib/KTPro"; do
  for c in ktpro-cli KTupdate; do
    out=$(env -u DISPLAY "$app/$c" --version 2>&1) || true
    [ "$out" = "$c $version" ] || fail "$app/$c --version printed: $out"
  done
  if ldd "$app/plugins/wattplan.so" "$app/ktpro-cli" | grep -q 'not found'; then
    fail "libraries not found in $app"
  fi
done

[ "$failed" = 0 ] && echo "archive and Debian package hold the expected files"
exit "$failed"
