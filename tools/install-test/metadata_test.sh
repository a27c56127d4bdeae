#!/usr/bin/env bash
# The desktop entries, the AppStream metainfo, the MIME type, the icons and
# the man pages as the desktop's and the system's own tools read them.
#   metadata_test.sh PACKAGING_FOLDER
set -euo pipefail
dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() { # description, command...
  local what=$1
  shift
  local out
  if ! out=$("$@" 2>&1); then
    echo "FAIL $what"
    echo "$out"
    failed=1
  fi
}

check "metainfo" appstreamcli validate --no-net "$dir"/desktop/*.metainfo.xml
for f in "$dir"/desktop/*.desktop; do
  # desktop-file-validate reports hints too; only errors and warnings count.
  out=$(desktop-file-validate "$f" 2>&1 || true)
  if grep -Eq 'error:|warning:' <<<"$out"; then
    echo "FAIL desktop entry $f"
    echo "$out"
    failed=1
  fi
done

# The metainfo's launchable names an entry that exists, and each entry's
# icon is an icon that is shipped.
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$dir"/desktop/*.metainfo.xml)
[ -f "$dir/desktop/$launchable" ] || { echo "FAIL launchable $launchable is not shipped"; failed=1; }
for f in "$dir"/desktop/*.desktop; do
  icon=$(sed -n 's/^Icon=//p' "$f")
  [ -f "$dir/icons/$icon.svg" ] || { echo "FAIL $f: icon $icon.svg is not shipped"; failed=1; }
done

# The record files' MIME type: the shared MIME database takes it without a
# complaint and maps *.ktg to it, and the program's entry opens that type.
mime_type=application/x-ktpro-record
mkdir -p "$work/mime/packages"
cp "$dir"/mime/*.xml "$work/mime/packages/"
if ! out=$(update-mime-database -V "$work/mime" 2>&1) || grep -qi 'warning\|error' <<<"$out"; then
  echo "FAIL the MIME type file"
  echo "$out"
  failed=1
fi
grep -q ":$mime_type:\*\.ktg$" "$work/mime/globs2" 2>/dev/null ||
  { echo "FAIL *.ktg is not mapped to $mime_type"; failed=1; }
grep -q "^MimeType=.*$mime_type;" "$dir/desktop/$launchable" ||
  { echo "FAIL $launchable does not open $mime_type"; failed=1; }
grep -q "^Exec=KTPro %[fF]$" "$dir/desktop/$launchable" ||
  { echo "FAIL $launchable does not pass the opened file to KTPro"; failed=1; }
grep -q "<mediatype>$mime_type</mediatype>" "$dir"/desktop/*.metainfo.xml ||
  { echo "FAIL the metainfo does not provide $mime_type"; failed=1; }

# The licence as the software centre and the package show it.
grep -q '<project_license>MIT</project_license>' "$dir"/desktop/*.metainfo.xml ||
  { echo "FAIL the metainfo does not name the MIT licence"; failed=1; }
for lang in ru uk; do
  for tag in name summary; do
    grep -q "<$tag xml:lang=\"$lang\">" "$dir"/desktop/*.metainfo.xml ||
      { echo "FAIL the metainfo lacks a $lang $tag"; failed=1; }
  done
done
grep -q '^License: MIT$' "$dir/debian/copyright" ||
  { echo "FAIL the copyright file does not name the MIT licence"; failed=1; }

# Each PNG is as large as its folder says (width and height from the IHDR).
for png in "$dir"/icons/*/*.png; do
  size=$(basename "$(dirname "$png")")
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  if [ "$w" != "$size" ] || [ "$h" != "$size" ]; then
    echo "FAIL $png is ${w}x${h}, not ${size}x${size}"
    failed=1
  fi
done

# Man pages: no groff warnings, and man renders each one. groff takes a
# stray control byte (a font escape written as a form feed) without a word,
# so those are looked for first.
for page in "$dir"/man/*.1; do
  if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$page"; then
    echo "FAIL control characters in $page:"
    LC_ALL=C grep -n $'[\x01-\x08\x0b-\x1f\x7f]' "$page" | cat -v
    failed=1
  fi
  out=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$out" ] || { echo "FAIL groff warnings in $page"; echo "$out"; failed=1; }
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "FAIL man warnings in $page"; echo "$out"; failed=1; }
done

[ "$failed" = 0 ] && echo "desktop entries, metainfo, icons and man pages are valid"
exit "$failed"
