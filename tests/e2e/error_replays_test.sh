#!/usr/bin/env bash
# The settings folder keeps the newest five error replays: the real binary
# under Xvfb, started on a folder holding seven of them (one with its text
# of the last minutes) and a file of another kind, removes the two oldest
# and the text beside the oldest, once its window is up, and nothing else.
set -euo pipefail
BIN=$1
. "$(dirname "$0")/lib.sh"
e2e_setup
start_xvfb
unset BV_RENDERER SDL_RENDER_DRIVER

dir="$XDG_DATA_HOME/bv"
mkdir -p "$dir"
for t in 1700000000 1700000001 1700000002 1700000003 1700000004 1700000005 1700000006; do
  printf 'BVREPLAY 1\n' >"$dir/error-replay-$t.bvr"
done
printf 'the last minutes\n' >"$dir/error-replay-1700000000.txt"
printf 'mine\n' >"$dir/error-replay-notes.txt"

"$BIN" 2>"$work/bv.log" &
bv_pid=$!
wait_window
for _ in $(seq 100); do
  [ ! -e "$dir/error-replay-1700000001.bvr" ] && break
  sleep 0.1
done
kill -TERM "$bv_pid" 2>/dev/null || true
wait "$bv_pid" 2>/dev/null || true
bv_pid=""

left=$(cd "$dir" && ls error-replay-* | tr '\n' ' ')
want="error-replay-1700000002.bvr error-replay-1700000003.bvr error-replay-1700000004.bvr error-replay-1700000005.bvr error-replay-1700000006.bvr error-replay-notes.txt "
[ "$left" = "$want" ] || fail "left in the settings folder: $left"
grep -q "removed 3 old error replay file(s)" "$work/bv.log" || fail "no log line for the removed files"
echo "PASS"
