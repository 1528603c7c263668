#!/usr/bin/env bash
# Focus lost is a pause, on the real binary under Xvfb: a round is started
# from the keyboard, another window takes the keyboard for six seconds (a
# round without a touch would end in that time), and the round comes back
# where it was: no frame ran while away, the first one back is one frame
# interval long, and no game over was counted.
# Then the keyboard goes on alone: after each round the focus is on Play
# (Return starts the next round and opens no link), and on the rating
# prompt Escape says no.
set -euo pipefail
BIN=$1
. "$(dirname "$0")/lib.sh"
e2e_setup
start_xvfb
export BV_FRAME_LOG="$work/frames.txt"
# Links would open through xdg-open: a stand-in notes each.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$*" >> "%s/opened"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
# Two game overs short of the rating prompt: the second round's end shows it.
db="$XDG_DATA_HOME/bv/settings.sqlite3"
mkdir -p "$XDG_DATA_HOME/bv"
sqlite3 "$db" "CREATE TABLE settings(key TEXT PRIMARY KEY, value); INSERT INTO settings VALUES ('retryNum', 18);"
other_pid=""
trap '[ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null; e2e_cleanup' EXIT

"$BIN" 2>"$work/bv.log" &
bv_pid=$!
wait_window
title="175,169,219"
round="211,210,232"
wait_colour "$title" "title screen" 100
# Return shows the focus on Play, Return again presses it.
xdotool key --window "$wid" Return
sleep 0.2
xdotool key --window "$wid" Return
wait_colour "$round" "the round started from the keyboard" 30

# Another window, given the keyboard.
convert -size 64x64 xc:red "$work/other.png"
display -title other-window -geometry 64x64+0+0 "$work/other.png" &
other_pid=$!
other=""
for _ in $(seq 100); do
  other=$(xdotool search --onlyvisible --name '^other-window$' 2>/dev/null | head -1) || other=""
  [ -n "$other" ] && break
  sleep 0.1
done
[ -n "$other" ] || fail "the other window did not appear"
xdotool windowfocus --sync "$other"
sleep 6
xdotool windowfocus --sync "$wid"
sleep 1
# (An obstacle passing the corner may hide the round's lilac for a moment.)
wait_colour "$round" "after six seconds without the keyboard, the round" 10
retry=$(sqlite3 "$db" "select value from settings where key = 'retryNum'")
[ "$retry" = 18 ] || fail "a game over was counted while the window had no keyboard (retryNum $retry)"

# The round ends by itself; on the game-over screen, once it has zoomed in,
# Return presses Play.
wait_colour "$title" "the game-over screen after the first round" 200
sleep 1
xdotool key --window "$wid" Return
wait_colour "$round" "a second round started with Return after the first" 30
# The second round's end brings the rating prompt, darkening the screen.
got=""
for _ in $(seq 200); do
  got=$(pixel 5 5)
  [ "$got" != "$round" ] && [ "$got" != "$title" ] && break
  sleep 0.1
done
[ "$got" != "$round" ] && [ "$got" != "$title" ] || fail "no rating prompt after the second round: $got"
sleep 1
xdotool key --window "$wid" Escape
wait_colour "$title" "the prompt gone after Escape" 30
[ "$(sqlite3 "$db" "select value from settings where key = 'isPingFen'")" = 0 ] ||
  fail "Escape did not store the prompt's No"
xdotool key --window "$wid" Return
wait_colour "$round" "a third round started with Return after the prompt" 30
[ ! -e "$work/opened" ] || fail "a link was opened: $(cat "$work/opened")"

kill -TERM "$bv_pid"
wait "$bv_pid" || fail "the game did not exit cleanly"
bv_pid=""
retry=$(sqlite3 "$db" "select coalesce((select value from settings where key = 'retryNum'), 0)")
[ "$retry" = 0 ] || fail "the prompt did not start the count again (retryNum $retry)"
python3 - "$BV_FRAME_LOG" <<'PY' || fail "the frame log shows the faults above"
import sys
lines = [l.split() for l in open(sys.argv[1])]
ok = True
def check(cond, what):
    global ok
    if not cond:
        print("  " + what, file=sys.stderr)
        ok = False
check(lines.count(["pause"]) == 1 and lines.count(["resume"]) == 1, "not one pause and one resume")
if ["pause"] in lines and ["resume"] in lines:
    p, r = lines.index(["pause"]), lines.index(["resume"])
    check(r == p + 1, f"{r - p - 1} entries while the keyboard was away")
    after = next((l for l in lines[r:] if l[0] == "frame"), None)
    check(after is not None and abs(float(after[1]) - 0.01) < 1e-4,
          f"the first frame back has dt {after[1] if after else None}, not one frame interval")
sys.exit(0 if ok else 1)
PY
echo "desktop focus test passed"
