#!/usr/bin/env bash
# What the real game costs on this machine: CPU time of the process divided by
# wall time over a still menu screen and over rounds being played, the frame
# rate and 99th percentile of the frame interval (from the game's own frame
# clock, BV_FRAME_LOG), peak memory and threads. Runs under its own Xvfb with
# the 1280 x 1024 screen that gives the game a 519 x 922 window.
#
#   bench/desktop_load.sh BINARY [LABEL] [SECONDS]
#
# BENCH_PHASES="menu round" picks the measurements (both by default); a long
# round (SECONDS=600) shows the peak memory of ten minutes of play.
#
# Other programs running at the same time share the CPU: each line carries
# the load average at the start of its measurement. Goals on a quiet machine:
# menu <= 10 % of one core, round <= 15 %, 100 +- 1 frames a second, p99 of
# the frame interval <= 11 ms.
set -euo pipefail
BIN=$(readlink -f "$1")
LABEL=${2:-$(basename "$(dirname "$BIN")")}
SECONDS_MEASURED=${3:-20}
SRC=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
xvfb_pid=""
bv_pid=""
driver_pid=""
cleanup() {
  [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null || true
  [ -n "$bv_pid" ] && kill "$bv_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "desktop_load: $*" >&2; exit 1; }
. "$SRC/tests/e2e/lib.sh"
start_xvfb 1280x1024x24

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# One phase: start the game, let it settle, optionally drive it, measure.
measure() {
  local phase=$1
  export XDG_DATA_HOME="$work/data-$phase"
  export HOME="$work/home"
  export BV_FRAME_LOG="$work/frames-$phase.txt"
  "$BIN" 2>"$work/bv-$phase.log" &
  bv_pid=$!
  wait_window
  sleep 3
  if [ "$phase" = round ]; then
    # Presses at Play's place: on a menu screen they start a round, in a
    # round they lift the ball for a moment.
    read -r px py _ < <(play_position "$SRC/res/UI/mainLy1.json" "$WIDTH" "$HEIGHT")
    xdotool mousemove --window "$wid" "$px" "$py"
    ( while :; do xdotool mousedown 1; sleep 0.12; xdotool mouseup 1; sleep 0.18; done ) >/dev/null 2>&1 &
    driver_pid=$!
    sleep 1
  fi
  local load c0 c1 t0 t1
  load=$(cut -d' ' -f1 /proc/loadavg)
  c0=$(cpu_ticks "$bv_pid"); t0=$(date +%s.%N)
  sleep "$SECONDS_MEASURED"
  c1=$(cpu_ticks "$bv_pid"); t1=$(date +%s.%N)
  local threads rss hwm
  threads=$(ls "/proc/$bv_pid/task" | wc -l)
  rss=$(awk '/VmRSS/{print $2}' "/proc/$bv_pid/status")
  hwm=$(awk '/VmHWM/{print $2}' "/proc/$bv_pid/status")
  if [ -n "$driver_pid" ]; then kill "$driver_pid"; wait "$driver_pid" 2>/dev/null || true; driver_pid=""; xdotool mouseup 1 || true; fi
  kill -TERM "$bv_pid"; wait "$bv_pid" || true; bv_pid=""
  grep -m1 "drawing with" "$work/bv-$phase.log" | sed "s/^/$LABEL $phase: /" || true
  python3 - "$LABEL" "$phase" "$c0" "$c1" "$t0" "$t1" "$ticks" "$load" "$threads" "$rss" "$hwm" "$BV_FRAME_LOG" <<'PY'
import os, sys
label, phase, c0, c1, t0, t1, hz, load, threads, rss, hwm, log = sys.argv[1:]
cpu = (int(c1) - int(c0)) / int(hz) / (float(t1) - float(t0)) * 100
frames = ""
if os.path.exists(log):
    dts = [float(l.split()[1]) for l in open(log) if l.startswith("frame")]
    dts = dts[300:-20]  # leave out start-up and shut-down
    if dts:
        s = sorted(dts)
        p99 = s[min(len(s) - 1, int(0.99 * len(s)))]
        frames = f" fps {len(dts) / sum(dts):6.2f}  p99 {p99 * 1000:5.2f} ms  max {s[-1] * 1000:6.2f} ms"
else:
    frames = " (no frame log in this build)"
print(f"{label:>8} {phase:>5}: cpu {cpu:5.1f} %{frames}  rss {int(rss) / 1024:5.1f} MB  peak {int(hwm) / 1024:5.1f} MB"
      f"  threads {threads}  load {load}")
PY
}

for phase in ${BENCH_PHASES:-menu round}; do measure "$phase"; done
