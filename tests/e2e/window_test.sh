#!/usr/bin/env bash
# The real game in a real X window under Xvfb: the title screen shows, a click
# on Play starts a round, the round ends on the game-over screen, and the
# settings database holds the counted game over. Pixels are read back from
# ImageMagick screenshots.
set -euo pipefail
BIN=$1
SRC=$2
. "$(dirname "$0")/lib.sh"
e2e_setup
start_xvfb

"$BIN" 2>"$work/bv.log" &
bv_pid=$!
wait_window


# The window has the design aspect (640 x 1136) and about 90% of the screen's height.
python3 - "$WIDTH" "$HEIGHT" <<'PY' || fail "window is ${WIDTH}x${HEIGHT}"
import sys
w, h = int(sys.argv[1]), int(sys.argv[2])
assert abs(h - 0.9 * 1280) <= 2, h
assert abs(w / h - 640 / 1136) < 0.01, (w, h)
PY

wait_colour "175,169,219" "title screen" 100

# Play, at its position in the layout file, mapped into the window.
read -r px py _ < <(play_position "$SRC/res/UI/mainLy1.json" "$WIDTH" "$HEIGHT")
xdotool mousemove --window "$wid" "$px" "$py" click 1
wait_colour "211,210,232" "the round" 30
# With the button up the ball falls out of the screen: the game-over screen follows.
wait_colour "175,169,219" "game-over screen" 60

kill -TERM "$bv_pid"
wait "$bv_pid" || fail "the game did not exit cleanly on close"
bv_pid=""
db="$XDG_DATA_HOME/bv/settings.sqlite3"
[ -f "$db" ] || fail "no settings database at $db"
retry=$(sqlite3 "$db" "select value from settings where key = 'retryNum'")
[ "$retry" = "1" ] || fail "retryNum is '$retry' after one game over"
if grep -q "ERROR:" "$work/bv.log"; then fail "the game reported an error"; fi
echo "window test passed"
