#!/usr/bin/env bash
# Time from launch to the first frame on screen, on warm starts: the game is
# started RUNS times (after two starts that warm the disk cache and the
# game's own caches) under its own Xvfb; a preloaded shim notes the moment of
# the first SDL_RenderPresent and ends the game there. Prints the median and
# the range in milliseconds. Goal: a median of at most 120 ms.
#
#   bench/first_frame.sh BINARY [LABEL] [RUNS]
set -euo pipefail
BIN=$(readlink -f "$1")
LABEL=${2:-$(basename "$(dirname "$BIN")")}
RUNS=${3:-15}
SRC=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "first_frame: $*" >&2; exit 1; }
. "$SRC/tests/e2e/lib.sh"
start_xvfb 1280x1024x24
export HOME="$work/home" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME"
cc -O2 -shared -fPIC -o "$work/shim.so" "$SRC/bench/first_frame_shim.c" -ldl || fail "cannot build the shim"
times=()
for i in $(seq $((RUNS + 2))); do
  rm -f "$work/t"
  t0=$(date +%s%N)
  BV_FIRST_FRAME_OUT="$work/t" LD_PRELOAD="$work/shim.so" timeout 20 "$BIN" 2>"$work/bv.log" || true
  [ -s "$work/t" ] || { cat "$work/bv.log" >&2; fail "no frame was shown"; }
  t1=$(cat "$work/t")
  [ "$i" -gt 2 ] && times+=($(((t1 - t0) / 1000)))
done
printf '%s\n' "${times[@]}" | sort -n | awk -v label="$LABEL" '
  { v[NR] = $1 }
  END { printf "%s: first frame after %.1f ms (median of %d warm starts; %.1f to %.1f)\n",
        label, v[int((NR + 1) / 2)] / 1000, NR, v[1] / 1000, v[NR] / 1000 }'
