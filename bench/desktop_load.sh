#!/usr/bin/env bash
# What the real game costs on this machine, against the floor: CPU time of
# the process (and of its X server) divided by wall time over a still title
# screen and over rounds being played, presents a second and the intervals
# between presents (p50, p99, max, from the game's own frame log,
# BV_FRAME_LOG), game frames a second, peak memory and threads. The floor is
# bench/floor.cpp: the round's picture in a window of the game's size with
# the same renderer, one copy and one present 100 times a second; a round's
# cost is given as a ratio to it. Runs under its own Xvfb with the
# 1280 x 1024 screen that gives the game a 519 x 922 window.
#
#   bench/desktop_load.sh BINARY [LABEL] [SECONDS]
#
# BENCH_BEFORE=path/to/an/older/bv measures that build too, in turn with
# BINARY within each repetition (label "before"), so that the ratios between
# them come from the same minutes of the machine. BENCH_REPEAT repetitions
# (3); every program runs pinned to the core BENCH_CPU (the last one).
# BENCH_PHASES picks among "title round floor" (all by default);
# BENCH_RENDERERS among "default software" (both: software is
# SDL_RENDER_DRIVER=software, as a player may set it). BV_FLOOR names the
# floor program (bench/bv_floor beside BINARY's build).
#
# The rounds are played by presses: in a round they lift the ball for a
# moment, on the game-over screen they press Play, and the rating prompt is
# answered "no". A link is never pressed: the game's browser opener
# (xdg-open) is a stand-in that only counts, and the count is shown. Each
# round line says how much of its time was spent in rounds.
#
# Other programs running at the same time share the CPU: each line carries
# the load average at the start of its measurement. Goals on a quiet machine:
# a still title <= 1 % of one core, a round <= 1.1 x the floor, 100 +- 1
# frames a second without vsync.
set -euo pipefail
BIN=$(readlink -f "$1")
LABEL=${2:-$(basename "$(dirname "$BIN")")}
SECONDS_MEASURED=${3:-20}
SRC=$(cd "$(dirname "$0")/.." && pwd)
FLOOR=${BV_FLOOR:-$(dirname "$BIN")/bench/bv_floor}
REPEAT=${BENCH_REPEAT:-3}
CPU=${BENCH_CPU:-$(($(nproc) - 1))}
PHASES=${BENCH_PHASES:-title round floor}
RENDERERS=${BENCH_RENDERERS:-default software}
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
[ -x "$FLOOR" ] || case " $PHASES " in *" floor "*) fail "no floor program at $FLOOR (build bv_floor)" ;; esac
start_xvfb 1280x1024x24

# The game's browser opener: counts, opens nothing.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$*" >>"%s/links"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
: >"$work/links"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# The window's corner: the round's background, the menus', or the menus
# under the rating prompt's mask.
screen_state() {
  local rgb
  rgb=$(import -window "$wid" -crop 1x1+5+5 -depth 8 txt:- 2>/dev/null | grep -o '([0-9]*,[0-9]*,[0-9]*' | head -1) || true
  rgb=${rgb#(}
  case "$rgb" in
    211,210,232) echo round ;;
    175,169,219) echo menu ;;
    3[0-9],3[0-9],4[0-9] | 4[0-9],4[0-9],5[0-9]) echo prompt ;;
    *) echo other ;;
  esac
}

# Plays for as long as it runs: lifts the ball in a round, presses Play on
# the game-over screen, answers the rating prompt "no". Writes each look at
# the screen into $1. A round's presses go to the window's top left corner,
# where no button of the menus ever passes, not even while the game-over
# screen grows in from the top; Play is pressed only once that screen has
# settled, since More games crosses Play's place on its way.
drive() {
  local samples=$1 state last=""
  while :; do
    state=$(screen_state)
    echo "$state" >>"$samples"
    case "$state" in
      round)
        xdotool mousemove --window "$wid" 10 10 mousedown 1
        sleep 0.12
        xdotool mouseup 1
        sleep 0.18
        ;;
      menu)
        if [ "$last" = menu ]; then
          xdotool mousemove --window "$wid" "$px" "$py" click 1
          sleep 0.3
        else
          sleep 0.8
        fi
        ;;
      prompt)
        xdotool mousemove --window "$wid" "$nx" "$ny" click 1
        sleep 0.3
        ;;
      *) sleep 0.1 ;;
    esac
    last=$state
  done
}

# The rating prompt's "no" (design units: the panel's middle at the screen's
# middle 100 up, "no" 130 left of it at 0.17 of the panel's 340 height).
no_position() {
  python3 - "$SRC/res/UI/mainLy1.json" "$WIDTH" "$HEIGHT" <<'PY'
import json, sys
dw, dh = json.load(open(sys.argv[1]))["designSize"]
w, h = int(sys.argv[2]), int(sys.argv[3])
s = min(w / dw, h / dh)
ox, oy = (w - dw * s) / 2, (h - dh * s) / 2
x, y = dw / 2 - 130, dh / 2 + 100 - 170 + 340 * 0.17
print(int(ox + x * s), int(oy + (dh - y) * s))
PY
}

game_w=519
game_h=922
# One measurement: program (a bv, or floor), label, phase, renderer.
measure() {
  local bin=$1 label=$2 phase=$3 renderer=$4
  local tag="$label-$phase-$renderer-$rep"
  local -a envs=()
  [ "$renderer" = software ] && envs+=(SDL_RENDER_DRIVER=software)
  export XDG_DATA_HOME="$work/data-$tag"
  export HOME="$work/home-$tag"
  mkdir -p "$HOME"
  export BV_FRAME_LOG="$work/frames-$tag.txt"
  local settle=3
  if [ "$phase" = floor ]; then
    local fr=$floor_renderer
    [ "$renderer" = software ] && fr=software
    env ${envs[@]+"${envs[@]}"} taskset -c "$CPU" "$FLOOR" "$SRC/dist/screenshots/round-en.png" "$game_w" "$game_h" \
      "$fr" 2>"$work/bv-$tag.log" &
    bv_pid=$!
    sleep "$settle"
  else
    env ${envs[@]+"${envs[@]}"} taskset -c "$CPU" "$bin" 2>"$work/bv-$tag.log" &
    bv_pid=$!
    wait_window
    game_w=$WIDTH
    game_h=$HEIGHT
    sleep "$settle"
  fi
  : >"$work/samples"
  if [ "$phase" = round ]; then
    read -r px py _ < <(play_position "$SRC/res/UI/mainLy1.json" "$WIDTH" "$HEIGHT")
    read -r nx ny < <(no_position)
    drive "$work/samples" >/dev/null 2>&1 &
    driver_pid=$!
    sleep 1
    settle=4
    : >"$work/samples"
  fi
  local load c0 c1 x0 x1 t0 t1 links0
  load=$(cut -d' ' -f1 /proc/loadavg)
  links0=$(wc -l <"$work/links")
  c0=$(cpu_ticks "$bv_pid"); x0=$(cpu_ticks "$xvfb_pid"); t0=$(date +%s.%N)
  sleep "$SECONDS_MEASURED"
  c1=$(cpu_ticks "$bv_pid"); x1=$(cpu_ticks "$xvfb_pid"); t1=$(date +%s.%N)
  local threads rss hwm
  threads=$(ls "/proc/$bv_pid/task" | wc -l)
  rss=$(awk '/VmRSS/{print $2}' "/proc/$bv_pid/status")
  hwm=$(awk '/VmHWM/{print $2}' "/proc/$bv_pid/status")
  if [ -n "$driver_pid" ]; then kill "$driver_pid"; wait "$driver_pid" 2>/dev/null || true; driver_pid=""; xdotool mouseup 1 || true; fi
  kill -TERM "$bv_pid"; wait "$bv_pid" || true; bv_pid=""
  local renderer_line
  renderer_line=$(grep -m1 -o "drawing with SDL's [a-z0-9]* renderer" "$work/bv-$tag.log" || true)
  if [ "$phase" != floor ] && [ "$label" = after ] && [ "$renderer" = default ]; then
    case "$renderer_line" in *software*) floor_renderer=software ;; *) floor_renderer=accelerated ;; esac
  fi
  python3 - "$label" "$phase" "$renderer" "$c0" "$c1" "$x0" "$x1" "$t0" "$t1" "$ticks" "$load" "$threads" "$rss" "$hwm" \
    "$BV_FRAME_LOG" "$work/samples" "$(($(wc -l <"$work/links") - links0))" "$settle" "$SECONDS_MEASURED" \
    "${renderer_line:-$floor_renderer}" "$work/results" <<'PY'
import json, os, sys
(label, phase, renderer, c0, c1, x0, x1, t0, t1, hz, load, threads, rss, hwm, log, samples, links, settle, span,
 drawing, results) = sys.argv[1:]
wall = float(t1) - float(t0)
cpu = (int(c1) - int(c0)) / int(hz) / wall * 100
xcpu = (int(x1) - int(x0)) / int(hz) / wall * 100
row = {"label": label, "phase": phase, "renderer": renderer, "cpu": cpu, "xcpu": xcpu}
line = f"{label:>6} {phase:>5} {renderer:>8}: cpu {cpu:5.2f} %  X {xcpu:5.1f} %"
if os.path.exists(log):
    # The measured stretch of the frame log, by the game's own clock.
    t, frames, presents = 0.0, [], []
    for l in open(log):
        if not l.startswith("frame"):
            continue
        _, dt, kind = l.split()
        t += float(dt)
        if float(settle) <= t <= float(settle) + float(span):
            frames.append(t)
            if kind == "drawn":
                presents.append(t)
    if len(frames) > 1:
        secs = frames[-1] - frames[0]
        gaps = sorted(b - a for a, b in zip(presents, presents[1:]))
        row.update(fps=(len(frames) - 1) / secs, pps=len(presents) / secs)
        line += f"  frames/s {row['fps']:6.2f}  presents/s {row['pps']:6.2f}"
        if gaps:
            pick = lambda q: gaps[min(len(gaps) - 1, int(q * len(gaps)))] * 1000
            row.update(p50=pick(0.5), p99=pick(0.99), max=gaps[-1] * 1000)
            line += f"  present gap p50 {row['p50']:5.2f} p99 {row['p99']:6.2f} max {row['max']:7.2f} ms"
else:
    line += "  (no frame log)"
line += f"  rss {int(rss) / 1024:5.1f} MB  peak {int(hwm) / 1024:5.1f} MB  threads {threads}"
if phase == "round":
    looks = [s.strip() for s in open(samples) if s.strip()]
    if looks:
        row["rounds"] = 100 * looks.count("round") / len(looks)
        line += f"  in rounds {row['rounds']:3.0f} %  presses on the rating prompt's no {looks.count('prompt')}"
    line += f"  links opened {links}"
line += f"  load {load}  ({drawing})"
print(line, flush=True)
with open(results, "a") as f:
    f.write(json.dumps(row) + "\n")
PY
}

floor_renderer=software
builds=("after:$BIN")
[ -n "${BENCH_BEFORE:-}" ] && builds=("before:$(readlink -f "$BENCH_BEFORE")" "after:$BIN")
echo "desktop_load: ${SECONDS_MEASURED} s a measurement, $REPEAT repetitions, pinned to core $CPU; after = $LABEL"
for rep in $(seq "$REPEAT"); do
  for renderer in $RENDERERS; do
    for phase in $PHASES; do
      if [ "$phase" = floor ]; then
        measure "$FLOOR" floor floor "$renderer"
        continue
      fi
      for b in "${builds[@]}"; do measure "${b#*:}" "${b%%:*}" "$phase" "$renderer"; done
    done
  done
done

# The medians over the repetitions, and the ratios within them.
python3 - "$work/results" <<'PY'
import json, statistics, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
def med(label, phase, renderer, key="cpu"):
    v = [r[key] for r in rows if r["label"] == label and r["phase"] == phase and r["renderer"] == renderer and key in r]
    return statistics.median(v) if v else None
print("\nmedians (CPU % of one core; the round's ratio to the floor with the same renderer):")
for renderer in sorted({r["renderer"] for r in rows}):
    floor = med("floor", "floor", renderer)
    for label in ("before", "after"):
        title, rnd = med(label, "title", renderer), med(label, "round", renderer)
        if title is None and rnd is None:
            continue
        parts = [f"{label:>6} {renderer:>8}:"]
        if title is not None:
            parts.append(f"title {title:5.2f} % ({med(label, 'title', renderer, 'pps') or 0:5.1f} presents/s)")
        if rnd is not None:
            parts.append(f"round {rnd:5.2f} % ({med(label, 'round', renderer, 'pps') or 0:5.1f} presents/s, gaps p50 "
                         f"{med(label, 'round', renderer, 'p50') or 0:5.2f} p99 {med(label, 'round', renderer, 'p99') or 0:5.2f}"
                         f" ms, {med(label, 'round', renderer, 'rounds') or 0:3.0f} % in rounds)")
            if floor:
                parts.append(f"floor {floor:5.2f} %  round/floor {rnd / floor:4.2f}x")
        print("  ".join(parts))
    b, a = med("before", "round", renderer), med("after", "round", renderer)
    bt, at = med("before", "title", renderer), med("after", "title", renderer)
    if b and a:
        print(f"{'':>6} {renderer:>8}: after/before  title {at / bt if bt else float('nan'):4.2f}x  round {a / b:4.2f}x")
PY
