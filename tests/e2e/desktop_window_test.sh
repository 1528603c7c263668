#!/usr/bin/env bash
# The desktop window's own behaviour, on the real binary under Xvfb: the
# software renderer is chosen where OpenGL runs on the CPU (as it does in
# Xvfb), the window carries the game's icon, Space presses the focused button
# and keys that are not the game's do nothing, a hidden window neither draws
# nor lets time pass, F11 without a window manager fills the screen and
# back, and the picture is laid out for the window's real size. The game's
# frame log (BV_FRAME_LOG) shows what the loop did.
set -euo pipefail
BIN=$1
SRC=$2
. "$(dirname "$0")/lib.sh"
e2e_setup
start_xvfb
export BV_FRAME_LOG="$work/frames.txt"
unset BV_RENDERER SDL_RENDER_DRIVER

"$BIN" 2>"$work/bv.log" &
bv_pid=$!
wait_window
W0=$WIDTH
H0=$HEIGHT

title="175,169,219"
round="211,210,232"

grep -q "drawing with SDL's software renderer (OpenGL renderer: .*llvmpipe\|softpipe\|swrast" "$work/bv.log" ||
  fail "Xvfb's OpenGL runs on the CPU, yet the software renderer was not chosen"
xprop -id "$wid" _NET_WM_ICON >"$work/icon.txt" 2>&1 || true
grep -q "Icon (100 x 100)" "$work/icon.txt" || fail "the window has no 100 x 100 icon: $(head -c 200 "$work/icon.txt")"
wait_colour "$title" "title screen" 100

# Play's place in the layout file, in window pixels and in design units.
read -r px py dx dy < <(play_position "$SRC/res/UI/mainLy1.json" "$WIDTH" "$HEIGHT")
xdotool mousemove --window "$wid" "$px" "$py"
sleep 0.2
# Keys that are not the game's do nothing; the first of the game's only
# shows the focus (on Play, the button nearest the middle).
for k in a Tab BackSpace F1 Return; do xdotool key --window "$wid" "$k"; done
sleep 0.5
[ "$(pixel 5 5)" = "$title" ] || fail "a key left the title screen before the focus was shown"
# Space presses the focused button, Play.
xdotool keydown --window "$wid" space
sleep 0.2
xdotool keyup --window "$wid" space
wait_colour "$round" "the round started by Space" 30

# Hidden: the round waits, unseen and undrawn, for the window to come back.
xdotool windowunmap --sync "$wid"
sleep 2
xdotool windowmap --sync "$wid"
wait_colour "$round" "the round after the window came back" 5
# The mouse's button, held in the round, lifts the ball like a finger.
xdotool mousedown 1
sleep 0.3
xdotool mouseup 1
sleep 0.3
# F11 without a window manager (as here): the window itself is made to
# cover the screen, and the picture is laid out for the size it really has:
# letterboxed, black strips left and right of the game's lilac (the round's,
# or the game-over screen's once the ball has met an obstacle).
# An obstacle scrolling by, or the game-over screen wiping in, can cover a
# pixel for a moment: a place counts as lilac once it shows lilac within a
# second.
lilac() {
  local c
  for _ in $(seq 10); do
    c=$(pixel "$1" "$2")
    [ "$c" = "$round" ] || [ "$c" = "$title" ] && return 0
    sleep 0.1
  done
  return 1
}
xdotool key --window "$wid" F11
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH x $HEIGHT" = "1024 x 1280" ] || fail "full screen gave a window of $WIDTH x $HEIGHT, not the screen's"
[ "$(pixel 5 640)" = "0,0,0" ] || fail "full screen: no black strip at the left edge: $(pixel 5 640)"
lilac 512 5 || fail "full screen: the game is not drawn in the middle: $(pixel 512 5)"
[ "$(pixel 1018 640)" = "0,0,0" ] || fail "full screen: no black strip at the right edge: $(pixel 1018 640)"
xdotool key --window "$wid" F11
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH x $HEIGHT" = "$W0 x $H0" ] || fail "F11 again gave $WIDTH x $HEIGHT, not the $W0 x $H0 of before"
lilac 5 5 || fail "back from full screen, the window is not filled: $(pixel 5 5)"
# Any other size, given by the window system: laid out for that size.
xdotool windowsize --sync "$wid" 600 500
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$(pixel 5 250)" = "0,0,0" ] && lilac 300 5 && [ "$(pixel 594 250)" = "0,0,0" ] ||
  fail "a window resized to 600 x 500 ($WIDTH x $HEIGHT) is not letterboxed to its size: $(pixel 5 250) $(pixel 300 250) $(pixel 594 250)"

kill -TERM "$bv_pid"
wait "$bv_pid" || fail "the game did not exit cleanly on close"
bv_pid=""
[ -s "$BV_FRAME_LOG" ] || fail "no frame log"
python3 - "$BV_FRAME_LOG" "$dx" "$dy" <<'PY' || fail "the frame log shows the faults above"
import sys
lines = [l.split() for l in open(sys.argv[1])]
dx, dy = float(sys.argv[2]), float(sys.argv[3])
touches = [l for l in lines if l[0] == "touch"]
ok = True
def check(cond, what):
    global ok
    if not cond:
        print("  " + what, file=sys.stderr)
        ok = False
# Exactly one press of the mouse, in the round (keys make no mouse touches).
kinds = [t[1] for t in touches if t[1] != "moved"]
check(kinds == ["began", "ended"], f"touches {kinds}")
for t in touches:
    check(abs(float(t[2]) - dx) < 3 and abs(float(t[3]) - dy) < 3, f"touch at {t[2]},{t[3]}, not at Play's {dx},{dy}")
check(lines.count(["pause"]) == 1 and lines.count(["resume"]) == 1, "one pause and one resume")
if ["pause"] in lines and ["resume"] in lines:
    p, r = lines.index(["pause"]), lines.index(["resume"])
    check(r == p + 1, f"{r - p - 1} entries while hidden")
    after = next(l for l in lines[r:] if l[0] == "frame")
    check(abs(float(after[1]) - 0.01) < 1e-4, f"the first frame back has dt {after[1]}, not one frame interval")
    check(after[2] == "drawn", "the first frame back is not drawn")
screens = [" ".join(l) for l in lines if l[0] == "fullscreen"]
check(screens == ["fullscreen on", "fullscreen off"], f"F11 twice gave {screens}")
dts = [float(l[1]) for l in lines if l[0] == "frame"]
check(max(dts) < 1.0, f"a frame's dt is {max(dts)}: time away counted as game time")
sys.exit(0 if ok else 1)
PY
if grep -q "ERROR:" "$work/bv.log"; then fail "the game reported an error"; fi

# A data home that cannot be made (a path through a plain file, which even
# root cannot write under): the settings go to the XDG default instead, and
# the log says so in one line.
touch "$work/plain-file"
XDG_DATA_HOME="$work/plain-file/data" HOME="$work/home" BV_FRAME_LOG="" "$BIN" 2>"$work/bv.log" &
bv_pid=$!
wait_window  # fails with "no window appeared"
kill -TERM "$bv_pid"
wait "$bv_pid" || fail "the game did not exit cleanly with an unwritable data home"
bv_pid=""
[ "$(grep -c "keeping settings in" "$work/bv.log")" = 1 ] || fail "no single line on where the settings went"
grep -qF "keeping settings in $work/home/.local/share/bv/ (cannot use $work/plain-file/data/bv/: Not a directory)" \
  "$work/bv.log" || fail "the line does not say where the settings went and why"
[ -f "$work/home/.local/share/bv/settings.sqlite3" ] || fail "no settings database in the fallback directory"
[ -e settings.sqlite3 ] && [ settings.sqlite3 -nt "$work/plain-file" ] && fail "settings written into the working directory"
echo "desktop window test passed"
