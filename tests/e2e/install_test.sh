#!/usr/bin/env bash
# `cmake --install` lays the game out as a desktop program: the binary, its
# resources, a menu entry, icons at several sizes, AppStream metadata and a
# manual page, each where a Debian desktop looks for it, and each valid.
set -euo pipefail
BUILD=$1
PACKAGE_NAME=$2
VERSION=$3
. "$(dirname "$0")/lib.sh"
e2e_setup

cmake --install "$BUILD" --prefix "$work/usr" >/dev/null
cd "$work/usr"

[ -x bin/bv ] || fail "no executable bin/bv"
for f in share/bv/res/UI/mainLy1.json share/bv/res/UI/Sp_KtBeiJing04.png share/bv/res/bbb.png \
         share/bv/res/fonts/LiberationSans-Bold.ttf; do
  [ -f "$f" ] || fail "missing $f"
done
[ ! -e share/bv/res/icons ] || fail "the menu icons were copied into the resources as well"

desktop="share/applications/$PACKAGE_NAME.desktop"
[ -f "$desktop" ] || fail "no desktop entry $desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
grep -qx "Exec=bv" "$desktop" || fail "the desktop entry does not start bv"
grep -qx "Icon=$PACKAGE_NAME" "$desktop" || fail "the desktop entry's icon is not $PACKAGE_NAME"

# Icons: a PNG of the size its folder names, at least the sizes menus ask for.
sizes=0
for png in share/icons/hicolor/*/apps/"$PACKAGE_NAME".png; do
  [ -f "$png" ] || fail "no icons in share/icons/hicolor"
  dir=$(basename "$(dirname "$(dirname "$png")")")
  got=$(python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(24)
assert d[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
w, h = struct.unpack(">II", d[16:24])
print("%dx%d" % (w, h))' "$png") || fail "$png is not a PNG"
  [ "$got" = "$dir" ] || fail "$png is $got"
  sizes=$((sizes + 1))
done
for need in 48x48 64x64 128x128 256x256; do
  [ -f "share/icons/hicolor/$need/apps/$PACKAGE_NAME.png" ] || fail "no $need icon"
done

meta="share/metainfo/$PACKAGE_NAME.metainfo.xml"
[ -f "$meta" ] || fail "no AppStream metadata $meta"
appstreamcli validate --no-net "$meta" >"$work/as.log" 2>&1 || { cat "$work/as.log" >&2; fail "appstreamcli rejects $meta"; }
python3 - "$meta" "$PACKAGE_NAME" "$VERSION" <<'PY' || fail "the metadata does not describe this build"
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
name, version = sys.argv[2], sys.argv[3]
assert root.findtext("id") == name, root.findtext("id")
assert root.find("launchable").text == name + ".desktop"
assert [r.get("version") for r in root.iter("release")] == [version]
shots = [i.text for i in root.iter("image")]
assert shots and all(s and s.endswith(".png") for s in shots), shots
PY

man="share/man/man6/bv.6.gz"
[ -f "$man" ] || fail "no manual page in section 6"
gzip -dc "$man" | grep -q '^\.TH BV 6 .*"bv '"$VERSION"'"' || fail "the manual page is not bv(6) of version $VERSION"
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$man" 2>&1 >/dev/null | grep . && fail "man warns about the page"
fi
echo "install test passed ($sizes icon sizes)"
