#!/usr/bin/env bash
# The Debian package that `make package` built (this test does not build
# one): its control fields, the layout Debian asks of a game, a hardened and
# stripped binary that carries no path of the build machine, the copyright
# file and changelog, no fonts of its own. Unpacked into a scratch root with
# `dpkg -x`, /usr/games/bv starts under Xvfb and draws its title screen from
# its own resources, with the system's fonts.
#   package_test.sh BUILD VERSION SOURCE_DIR   (VERSION with the Debian revision)
set -euo pipefail
BUILD=$1
VERSION=$2
SOURCE=$(cd "$3" && pwd -P)
. "$(dirname "$0")/lib.sh"
e2e_setup
built_package "$BUILD" "$VERSION"

[ "$(dpkg-deb -f "$deb" Package)" = bv ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$VERSION" ] || fail "version is not $VERSION"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libc6 libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 libsdl2-image-2.0-0 \
           libsqlite3-0 libcurl4 libfontconfig1 fonts-liberation fonts-wqy-microhei; do
  printf '%s\n' "$depends" | tr ',|' '\n\n' | grep -q "^ *$dep\b" || fail "Depends lacks $dep: $depends"
done

root="$work/root"
dpkg -x "$deb" "$root"
bin="$root/usr/games/bv"
[ -x "$bin" ] || fail "no usr/games/bv in the package"
[ ! -e "$root/usr/bin" ] || fail "the package has a usr/bin: $(ls "$root/usr/bin")"

# Stripped, without the compilers' version strings, hardened as Debian's
# packages are: relocations read-only and bound at start-up, the stack
# protector and the fortified string functions linked in.
sections=$(readelf -SW "$bin")
for s in .symtab .debug_info .comment; do
  if printf '%s\n' "$sections" | grep -q " \\$s "; then fail "the packaged binary has a $s section"; fi
done
readelf -lW "$bin" | grep -q GNU_RELRO || fail "no read-only relocations (relro)"
readelf -dW "$bin" | grep -Eq 'BIND_NOW|FLAGS.*\bNOW\b' || fail "relocations are not bound at start-up (bindnow)"
symbols=$(readelf --dyn-syms -W "$bin")
printf '%s\n' "$symbols" | grep -q '__stack_chk_fail' || fail "not built with the stack protector"
printf '%s\n' "$symbols" | grep -v __stack_chk_fail | grep -Eq '__[a-z0-9_]+_chk(@|\b)' ||
  fail "no fortified function in the binary (_FORTIFY_SOURCE)"
if grep -aFq "$SOURCE" "$bin"; then
  fail "the binary holds the source tree's path $SOURCE: $(grep -aFo "$SOURCE[^[:cntrl:]]*" "$bin" | head -3)"
fi

# The fonts are the system's, not copies in the package.
fonts=$(cd "$root" && find . -iname '*.ttf' -o -iname '*.ttc' -o -iname '*.otf')
[ -z "$fonts" ] || fail "the package carries fonts: $fonts"

# The manual page says all the packaged --help says, and of res/ only what
# the package holds.
manual=$(gzip -dc "$root/usr/share/man/man6/bv.6.gz" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g')
res_entry=$(grep -A1 '/bv/res/$' <<<"$manual")
if grep -qi "fonts" <<<"$res_entry"; then
  fail "the manual page says res/ holds fonts, which the package has none of"
fi
"$bin" --help >"$work/help.txt" || fail "the packaged bv --help fails"
for want in $(grep -oE -- '--[a-z]+|BV_[A-Z_]+' "$work/help.txt" | sort -u); do
  grep -qF -- "$want" <<<"$manual" || fail "the manual page does not mention $want, which --help does"
done

# The documentation Debian asks of every package.
doc="$root/usr/share/doc/bv"
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "usr/share/doc/bv/copyright is not machine-readable (DEP-5)"
gzip -dc "$doc/changelog.Debian.gz" | head -1 | grep -q "^bv ($VERSION) " ||
  fail "the changelog's newest entry is not $VERSION: $(gzip -dc "$doc/changelog.Debian.gz" | head -1)"

# The menu entry starts the packaged binary.
desktop=$(ls "$root"/usr/share/applications/*.desktop)
exec_line=$(grep '^Exec=' "$desktop" | cut -d= -f2-)
[ "$exec_line" = /usr/games/bv ] || fail "the menu entry starts $exec_line, not /usr/games/bv"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the package's menu entry"
fi
meta=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$meta" ||
  fail "the package's metadata does not launch $(basename "$desktop")"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$meta" >"$work/as.log" 2>&1 || { cat "$work/as.log" >&2; fail "appstreamcli rejects the package's metadata"; }
fi

start_xvfb

# Started from elsewhere, so nothing is found relative to the working directory.
(cd / && exec "$bin") 2>"$work/bv.log" &
bv_pid=$!
wait_window
wait_colour "175,169,219" "the title screen" 100

# Desktops match the window to its menu entry by the window's class.
wm_class=$(grep '^StartupWMClass=' "$desktop" | cut -d= -f2)
xprop -id "$wid" WM_CLASS | grep -q "\"$wm_class\"" || fail "window class $(xprop -id "$wid" WM_CLASS) is not $wm_class"

# Labels are open in the system's Liberation Sans.
system_font=$(fc-match -f '%{file}' 'Liberation Sans:bold' 2>/dev/null || true)
if [ -n "$system_font" ] && [ "${system_font#/usr/share/fonts/}" != "$system_font" ]; then
  open_fonts=$(ls -l "/proc/$bv_pid/fd" 2>/dev/null | grep -o '/[^ ]*\.tt[fc]$' || true)
  printf '%s\n' "$open_fonts" | grep -qx "$system_font" || fail "the game did not open $system_font; open fonts: $open_fonts"
fi

kill -TERM "$bv_pid"
wait "$bv_pid" || fail "the game did not exit cleanly"
bv_pid=""
if grep -q "ERROR:" "$work/bv.log"; then fail "the packaged game reported an error"; fi
echo "package test passed: $(basename "$deb"), Depends: $depends"
