#!/usr/bin/env bash
# A frame log (BV_FRAME_LOG) that cannot be written, or not fully, is
# reported in the game's log when it exits; the game still exits cleanly.
set -euo pipefail
BIN=$1
. "$(dirname "$0")/lib.sh"
e2e_setup
start_xvfb
mkdir -p "$work/a-folder"
# target|what the log must say
cases=(
  "/dev/full|the frame log /dev/full is not whole: No space left on device"
  "$work/a-folder|cannot write the frame log $work/a-folder: Is a directory"
  "$work/frames.txt|"
)
for c in "${cases[@]}"; do
  target=${c%%|*}
  want=${c#*|}
  BV_FRAME_LOG="$target" "$BIN" 2>"$work/bv.log" &
  bv_pid=$!
  wait_window
  sleep 0.5  # some frames to record
  kill -TERM "$bv_pid"
  wait "$bv_pid" || fail "BV_FRAME_LOG=$target: the game did not exit cleanly"
  bv_pid=""
  if [ -n "$want" ]; then
    [ "$(grep -cF "[ERR] $want" "$work/bv.log")" = 1 ] || fail "BV_FRAME_LOG=$target: no single line '$want'"
  else
    grep -q "frame log" "$work/bv.log" && fail "BV_FRAME_LOG=$target: a complaint about a log that was written"
    grep -q "^frame " "$target" || fail "BV_FRAME_LOG=$target: no frames in the log"
  fi
done
echo "frame log test passed"
