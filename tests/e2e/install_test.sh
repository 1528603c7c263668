#!/usr/bin/env bash
# `cmake --install` lays the game out as a desktop program: the binary, its
# resources, a menu entry, icons at several sizes, AppStream metadata and a
# manual page, each where a Debian desktop looks for it, and each valid. The
# metadata's screenshots are the pictures in SCREENSHOTS (dist/screenshots/),
# at the sizes it states.
set -euo pipefail
BUILD=$1
PACKAGE_NAME=$2
VERSION=$3
SCREENSHOTS=$(cd "$4" && pwd)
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
python3 - "$meta" "$PACKAGE_NAME" "$VERSION" "$SCREENSHOTS" <<'PY' || fail "the metadata does not describe this build"
import os, struct, sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
name, version, shots_dir = sys.argv[2], sys.argv[3], sys.argv[4]
assert root.findtext("id") == name, root.findtext("id")
assert root.find("launchable").text == name + ".desktop"
assert [r.get("version") for r in root.iter("release")] == [version]
lang = "{http://www.w3.org/XML/1998/namespace}lang"
screenshots = list(root.iter("screenshot"))
assert len(screenshots) >= 3, "fewer than three screenshots"
for shot in screenshots:
    images = shot.findall("image")
    # One picture for every language, and the Chinese one.
    assert [i.get(lang) for i in images].count(None) == 1, [i.get(lang) for i in images]
    assert "zh_CN" in [i.get(lang) for i in images], [i.get(lang) for i in images]
    for image in images:
        url = image.text
        assert url.startswith("https://"), url
        path = os.path.join(shots_dir, url.rsplit("/", 1)[1])
        assert os.path.isfile(path), "no %s for %s" % (path, url)
        data = open(path, "rb").read(24)
        assert data[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG"
        w, h = struct.unpack(">II", data[16:24])
        assert (str(w), str(h)) == (image.get("width"), image.get("height")), \
            "%s is %dx%d, the metadata says %sx%s" % (path, w, h, image.get("width"), image.get("height"))
PY

man="share/man/man6/bv.6.gz"
[ -f "$man" ] || fail "no manual page in section 6"
gzip -dc "$man" | grep -q '^\.TH BV 6 .*"bv '"$VERSION"'"' || fail "the manual page is not bv(6) of version $VERSION"
res_entry=$(gzip -dc "$man" | grep -A1 '/bv/res/$')
grep -q 'fonts/' <<<"$res_entry" || fail "the manual page does not say res/ holds the copies of the fonts installed here"
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$man" 2>&1 >/dev/null | grep . && fail "man warns about the page"
fi
echo "install test passed ($sizes icon sizes)"
