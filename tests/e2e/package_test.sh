#!/usr/bin/env bash
# The Debian package: built with CPack from this build, it depends on the
# shared libraries the game uses and carries a stripped binary. Unpacked into
# a scratch root with `dpkg -x`, that copy starts under Xvfb and draws its
# title screen from its own resources, with the system's fonts.
set -euo pipefail
BUILD=$1
VERSION=$2
. "$(dirname "$0")/lib.sh"
e2e_setup

cpack --config "$BUILD/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/pkg/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = bv ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$VERSION" ] || fail "version is not $VERSION"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 libsdl2-image-2.0-0 \
           libsqlite3-0 libcurl4 libfontconfig1; do
  printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$lib\b" || fail "Depends lacks $lib: $depends"
done

root="$work/root"
dpkg -x "$deb" "$root"
bin="$root/usr/bin/bv"
[ -x "$bin" ] || fail "no usr/bin/bv in the package"
if readelf -S "$bin" | grep -Eq '\.symtab|\.debug_info'; then fail "the packaged binary is not stripped"; fi
[ -f "$root/usr/share/applications/$(basename "$(ls "$root"/usr/share/applications/*.desktop)")" ] || fail "no desktop entry"

start_xvfb

# Started from elsewhere, so nothing is found relative to the working directory.
(cd / && exec "$bin") 2>"$work/bv.log" &
bv_pid=$!
wait_window
corner=""
for _ in $(seq 100); do
  import -window root "$work/shot.png" 2>/dev/null
  corner=$(convert "$work/shot.png" -format "%[fx:int(255*p{$((X + 5)),$((Y + 5))}.r)],%[fx:int(255*p{$((X + 5)),$((Y + 5))}.g)],%[fx:int(255*p{$((X + 5)),$((Y + 5))}.b)]" info:)
  [ "$corner" = "175,169,219" ] && break
  sleep 0.1
done
[ "$corner" = "175,169,219" ] || fail "the title screen did not show (corner $corner)"

# Desktops match the window to its menu entry by the window's class.
wm_class=$(grep '^StartupWMClass=' "$root"/usr/share/applications/*.desktop | cut -d= -f2)
xprop -id "$wid" WM_CLASS | grep -q "\"$wm_class\"" || fail "window class $(xprop -id "$wid" WM_CLASS) is not $wm_class"

# Labels are open in the system's Liberation Sans, not in the packaged copy.
system_font=$(fc-match -f '%{file}' 'Liberation Sans:bold' 2>/dev/null || true)
if [ -n "$system_font" ] && [ "${system_font#/usr/share/fonts/}" != "$system_font" ]; then
  open_fonts=$(ls -l "/proc/$bv_pid/fd" 2>/dev/null | grep -o '/[^ ]*\.tt[fc]$' || true)
  printf '%s\n' "$open_fonts" | grep -qx "$system_font" || fail "the game did not open $system_font; open fonts: $open_fonts"
  if printf '%s\n' "$open_fonts" | grep -q "^$root"; then fail "the game opened the packaged fonts: $open_fonts"; fi
fi

kill -TERM "$bv_pid"
wait "$bv_pid" || fail "the game did not exit cleanly"
bv_pid=""
if grep -q "ERROR:" "$work/bv.log"; then fail "the packaged game reported an error"; fi
echo "package test passed: $(basename "$deb"), Depends: $depends"
