#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs:
# the player and its tools (which run), the desktop entry that opens videos
# and packages with the player, its icon, and the MIME type that tells a
# package by its record mark.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for tool in kestrava kestrava-snapshot kestrava-inspect kestrava-pack; do
  [[ -x $prefix/bin/$tool ]] || fail "bin/$tool is not installed"
done
"$prefix/bin/kestrava" --version | grep -q '^kestrava ' || fail "the installed player does not run"

entry=$prefix/share/applications/kestrava.desktop
[[ -f $entry ]] || fail "no desktop entry"
grep -qx 'Exec=kestrava %f' "$entry" || fail "the entry does not open a file with the player"
grep -q '^MimeType=.*application/x-kestrava-package;' "$entry" || fail "the entry does not open packages"
grep -q '^MimeType=.*video/mp4;' "$entry" || fail "the entry does not open MP4 videos"
grep -qx 'Icon=kestrava' "$entry" || fail "the entry names no icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi

[[ -f $prefix/share/icons/hicolor/scalable/apps/kestrava.svg ]] || fail "no icon"
mime=$prefix/share/mime/packages/kestrava-package.xml
[[ -f $mime ]] || fail "no MIME type for packages"
grep -q 'type="application/x-kestrava-package"' "$mime" || fail "the MIME type is not named"
grep -q 'type="little32" offset="0" value="0xEF77537A"' "$mime" || fail "the MIME type does not match the record mark"
if command -v xmllint >/dev/null; then xmllint --noout "$mime" "$prefix/share/icons/hicolor/scalable/apps/kestrava.svg"; fi
echo "install: every file in place under a temporary prefix"
