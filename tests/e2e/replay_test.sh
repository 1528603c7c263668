#!/usr/bin/env bash
# A round recorded on the desktop and played again: the real binary under
# Xvfb with --record, a scripted round through xdotool (Play, three holds of
# the Space key, then the crash and the game-over screen), the window closed;
# then the replay played headless by bv_replay, which checks every
# checkpoint and the end state, and in the window by bv --replay. A file
# that is not a replay, one of another format version, one cut short and
# ones whose counts or sizes no run has are refused with status 2.
set -euo pipefail
BIN=$1
TOOL=$2
SRC=$3
. "$(dirname "$0")/lib.sh"
e2e_setup
start_xvfb
unset BV_RENDERER SDL_RENDER_DRIVER

"$BIN" --record "$work/run.bvr" 2>"$work/bv.log" &
bv_pid=$!
wait_window
title="175,169,219"
round="211,210,232"
wait_colour "$title" "title screen" 100
read -r px py _ _ < <(play_position "$SRC/res/UI/mainLy1.json" "$WIDTH" "$HEIGHT")
# The round ends on its own (an obstacle, or the screen's edge); the
# game-over screen is lilac again.
play_short_round "$px" "$py" "$title" "$round"
sleep 0.5
kill -TERM "$bv_pid" 2>/dev/null || true
wait "$bv_pid" 2>/dev/null || true
bv_pid=""
[ -s "$work/run.bvr" ] || fail "--record wrote no replay"
head -1 "$work/run.bvr" | grep -q '^BVREPLAY 1$' || fail "the replay does not start with its magic line"
grep -q '^t b' "$work/run.bvr" || fail "the replay holds no touch"
grep -q '^end ' "$work/run.bvr" || fail "the replay has no end line"

# Headless, as fast as it goes: every checkpoint and the end match.
"$TOOL" play "$work/run.bvr" >"$work/play.txt" 2>&1 || fail "headless play: $(cat "$work/play.txt")"
grep -q "checkpoints and the end match; GameOverScene" "$work/play.txt" || fail "headless play: $(cat "$work/play.txt")"

# In the window at the recorded pace; the same verdict.
timeout 120 "$BIN" --replay "$work/run.bvr" >"$work/window.txt" 2>>"$work/bv.log" ||
  fail "window play: $(cat "$work/window.txt")"
grep -q "checkpoints and the end match" "$work/window.txt" || fail "window play: $(cat "$work/window.txt")"

# The first Space hold moved past the frames that follow it: a different run.
awk 'BEGIN{n=0} /^t b/ {n++; if (n==2) {held=$0; next}} held!="" && /^f / {print; print held; held=""; next} {print}' \
  "$work/run.bvr" >"$work/moved.bvr"
status=0
"$TOOL" play "$work/moved.bvr" >"$work/moved.txt" 2>&1 || status=$?
[ "$status" = 1 ] || fail "a moved touch: status $status: $(cat "$work/moved.txt")"
grep -q "differs at frame" "$work/moved.txt" || fail "a moved touch: $(cat "$work/moved.txt")"

# Not a replay: a clear refusal, status 2, from both.
printf 'hello\n' >"$work/not.bvr"
for run in "$TOOL play" "$BIN --replay"; do
  status=0
  $run "$work/not.bvr" >"$work/not.txt" 2>&1 || status=$?
  [ "$status" = 2 ] || fail "$run on a text file: status $status"
  grep -q "not a replay" "$work/not.txt" || fail "$run on a text file: $(cat "$work/not.txt")"
done
# Counts and sizes beyond any run (a frame count that wraps 64 bits, a
# screen of 30000 x 30000, a day of the year past int): one line naming the
# line, status 2, from both.
head='BVREPLAY 1\ngame =1.0.0\n'
device='device other =linux =en =desktop 640 1136\n'
printf "$head$device"'f 10000 10000*18446744073709551615\ncut 0\n' >"$work/wraps.bvr"
printf "$head"'device other =linux =en =desktop 30000 30000\nf 10000*100\ncut 100\n' >"$work/huge.bvr"
printf "$head$device"'l 124 0 1 0 0 0 0 2147483647 0\nf 10000*50\ncut 50\n' >"$work/calendar.bvr"
for crafted in "wraps:line 4: more frames than any run has" "huge:line 3: a screen of 30000 x 30000" \
  "calendar:line 4: a broken calendar line"; do
  name=${crafted%%:*}
  want=${crafted#*:}
  for run in "$TOOL play" "$BIN --replay"; do
    status=0
    $run "$work/$name.bvr" >"$work/crafted.txt" 2>&1 || status=$?
    [ "$status" = 2 ] || fail "$run on $name.bvr: status $status: $(cat "$work/crafted.txt")"
    [ "$(wc -l <"$work/crafted.txt")" = 1 ] || fail "$run on $name.bvr: $(cat "$work/crafted.txt")"
    grep -qF "$want" "$work/crafted.txt" || fail "$run on $name.bvr: $(cat "$work/crafted.txt")"
  done
done
sed '1s/^BVREPLAY 1$/BVREPLAY 2/' "$work/run.bvr" >"$work/v2.bvr"
status=0
"$BIN" --replay "$work/v2.bvr" >"$work/v2.txt" 2>&1 || status=$?
[ "$status" = 2 ] || fail "a replay of another format: status $status"
grep -q "replay format 2, this build plays format 1 only" "$work/v2.txt" || fail "another format: $(cat "$work/v2.txt")"
head -c 300 "$work/run.bvr" >"$work/cut.bvr"
status=0
"$BIN" --replay "$work/cut.bvr" >"$work/cut.txt" 2>&1 || status=$?
[ "$status" = 2 ] || fail "a cut replay: status $status"
grep -q "ends" "$work/cut.txt" || fail "a cut replay: $(cat "$work/cut.txt")"
echo "PASS"
