#!/usr/bin/env bash
# A flood of clicks through XTest on the real binary (four `xdotool click
# --repeat 1000000 --delay 0` at once): the game keeps drawing, a click on
# Play made in the middle of the flood starts a round while the flood goes
# on, and the game's memory stays within 20 MB of what it was before.
set -euo pipefail
BIN=$1
SRC=$2
. "$(dirname "$0")/lib.sh"
e2e_setup
start_xvfb 1280x1024x24
flood_pids=()
trap 'for p in "${flood_pids[@]}"; do kill "$p" 2>/dev/null; done; e2e_cleanup' EXIT

"$BIN" 2>"$work/bv.log" &
bv_pid=$!
wait_window
wait_colour "175,169,219" "title screen" 100
sleep 1
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$bv_pid/status"; }
before=$(rss_kb)
read -r px py _ < <(play_position "$SRC/res/UI/mainLy1.json" "$WIDTH" "$HEIGHT")
xdotool mousemove --window "$wid" 10 10
for _ in 1 2 3 4; do
  xdotool click --repeat 1000000 --delay 0 1 >/dev/null 2>&1 &
  flood_pids+=($!)
done
peak=$before
for _ in $(seq 12); do
  now=$(rss_kb)
  [ "$now" -gt "$peak" ] && peak=$now
  sleep 0.25
done
# Onto Play, flood and all: the flood's clicks land there from now on.
xdotool mousemove --window "$wid" "$px" "$py" click 1
started=""
for _ in $(seq 100); do
  now=$(rss_kb)
  [ "$now" -gt "$peak" ] && peak=$now
  if [ "$(pixel 5 5)" = "211,210,232" ]; then started=yes; break; fi
  sleep 0.1
done
for p in "${flood_pids[@]}"; do
  kill -0 "$p" 2>/dev/null || fail "a flooding xdotool ended early"
done
for p in "${flood_pids[@]}"; do kill "$p" 2>/dev/null || true; done
flood_pids=()
[ -n "$started" ] || fail "Play, clicked during the flood, did not start a round while the flood went on"
grown=$(( (peak - before) / 1024 ))
[ "$grown" -lt 20 ] || fail "the flood grew the game's memory by $grown MB ($before kB to $peak kB)"
echo "input flood test passed (memory $before kB, at most $peak kB during the flood)"
