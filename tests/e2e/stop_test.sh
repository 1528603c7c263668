#!/usr/bin/env bash
# The real game stopped mid-round with the button held (SIGSTOP, as Ctrl-Z, a
# debugger or a paused machine do), then continued: the round goes on where
# it was (no crash from one huge frame), and memory stays within 5 MB of
# what it was before the stop.
# Usage: stop_test.sh BINARY SOURCE_DIR [STOP_SECONDS]
set -euo pipefail
BIN=$1
SRC=$2
STOP=${3:-5}
. "$(dirname "$0")/lib.sh"
e2e_setup
start_xvfb

# In a sanitizer build, freed memory is held back for a while (ASan's
# quarantine), so resident memory grows by megabytes a second of play;
# without it the figures show what the game itself keeps.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0"
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$bv_pid/status"; }

"$BIN" 2>"$work/bv.log" &
bv_pid=$!
wait_window
wait_colour "175,169,219" "title screen" 100
read -r px py _ < <(play_position "$SRC/res/UI/mainLy1.json" "$WIDTH" "$HEIGHT")
xdotool mousemove --window "$wid" "$px" "$py" click 1
wait_colour "211,210,232" "the round" 30
crashed() { grep -q 'share\.jpg' "$work/bv.log"; }

# Hold the button a moment: the ball starts to rise.
xdotool mousedown 1
sleep 0.2
crashed && fail "the round crashed before the stop"
before=$(rss_kb)
kill -STOP "$bv_pid"
sleep "$STOP"
kill -CONT "$bv_pid"
sleep 0.3
xdotool mouseup 1
sleep 0.7
kill -0 "$bv_pid" 2>/dev/null || fail "the game died after the stop"
after=$(rss_kb)
echo "RSS before the stop ${before} kB, 1 s after it ${after} kB (stopped ${STOP} s)"
crashed && fail "the round crashed at the first frame after the stop"
[ $((after - before)) -le 5120 ] || fail "memory grew by $((after - before)) kB over a ${STOP} s stop"
echo "stop test passed"
