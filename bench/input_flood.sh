#!/usr/bin/env bash
# A flood of clicks on the real game, as XTest delivers them: FLOODERS
# processes of `xdotool click --repeat 1000000 --delay 0` for SECONDS on an
# empty spot of the title screen, with one click on Play half way through.
# Prints the game's memory before, at the peak and after the flood,
# the longest interval between two frames during the run (from the game's
# frame log), and how long Play took to answer (the round's colour at the
# window's corner).
#
#   bench/input_flood.sh BINARY [LABEL] [SECONDS] [FLOODERS]
set -euo pipefail
BIN=$(readlink -f "$1")
LABEL=${2:-$(basename "$(dirname "$BIN")")}
FLOOD_SECONDS=${3:-10}
FLOODERS=${4:-4}
SRC=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
xvfb_pid=""
bv_pid=""
flood_pids=()
cleanup() {
  for p in "${flood_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$bv_pid" ] && kill "$bv_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "input_flood: $*" >&2; exit 1; }
. "$SRC/tests/e2e/lib.sh"
start_xvfb 1280x1024x24
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" BV_FRAME_LOG="$work/frames.txt"
mkdir -p "$HOME"
rss_mb() { awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$bv_pid/status"; }
"$BIN" 2>"$work/bv.log" &
bv_pid=$!
wait_window
sleep 2
read -r px py _ < <(play_position "$SRC/res/UI/mainLy1.json" "$WIDTH" "$HEIGHT")
before=$(rss_mb)
xdotool mousemove --window "$wid" 10 10
for _ in $(seq "$FLOODERS"); do
  xdotool click --repeat 1000000 --delay 0 1 >/dev/null 2>&1 &
  flood_pids+=($!)
done
peak=$before
sample() { local now; now=$(rss_mb); peak=$(awk -v a="$peak" -v b="$now" 'BEGIN { print (b > a ? b : a) }'); }
# Half the flood on the empty spot, then Play is clicked while the flood
# goes on (the flood's own clicks land there too from then on).
half=$((SECONDS + FLOOD_SECONDS / 2))
while [ "$SECONDS" -lt "$half" ]; do sample; sleep 0.25; done
t0=$(date +%s%N)
xdotool mousemove --window "$wid" "$px" "$py" click 1
answered=""
end=$((SECONDS + FLOOD_SECONDS - FLOOD_SECONDS / 2))
while [ "$SECONDS" -lt "$end" ]; do
  sample
  if [ -z "$answered" ] && [ "$(pixel 5 5)" = "211,210,232" ]; then
    answered="$(( ($(date +%s%N) - t0) / 1000000 )) ms"
  fi
  sleep 0.1
done
for p in "${flood_pids[@]}"; do kill "$p" 2>/dev/null || true; done
flood_pids=()
# After the flood: up to a minute more for the answer.
if [ -z "$answered" ]; then
  for _ in $(seq 120); do
    sample
    if [ "$(pixel 5 5)" = "211,210,232" ]; then
      answered="$(( ($(date +%s%N) - t0) / 1000000 )) ms (after the flood ended)"
      break
    fi
    sleep 0.5
  done
fi
sleep 2
after=$(rss_mb)
kill "$bv_pid"; wait "$bv_pid" 2>/dev/null || true; bv_pid=""
gap=$(awk '$1 == "frame" && $2 > m { m = $2 } END { printf "%.3f", m }' "$work/frames.txt")
echo "$LABEL: ${FLOODERS} x ${FLOOD_SECONDS} s click flood: memory ${before} MB before, peak ${peak} MB, ${after} MB after; longest frame interval ${gap} s; Play answered after ${answered:-more than a minute after the flood}"
