#!/usr/bin/env bash
# SDL's software renderer draws into a plain window surface however it was
# asked for: no OpenGL driver is loaded into the game (none of its libraries
# mapped, none of its threads started). The accelerated renderer, which does
# load one, shows that the look would see it. Also the log's word on the
# frames' pace: Xvfb says no refresh rate, so 100 a second.
set -euo pipefail
BIN=$1
. "$(dirname "$0")/lib.sh"
e2e_setup
start_xvfb

# One start: env assignments (or none), then the game's arguments after --.
# Prints the mapped driver libraries; leaves the log in $work/bv.log.
look() {
  local -a envs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  env ${envs[@]+"${envs[@]}"} "$BIN" "$@" 2>"$work/bv.log" &
  bv_pid=$!
  wait_window
  # The title has drawn and presented a few frames by now.
  sleep 1
  kill -0 "$bv_pid" || fail "the game exited"
  gl_driver_libs "$bv_pid" >"$work/libs"
  kill -TERM "$bv_pid"
  wait "$bv_pid" || fail "the game did not exit cleanly"
  bv_pid=""
}

# The control first: the accelerated renderer (OpenGL on llvmpipe here).
look BV_RENDERER=accelerated --
grep -q "drawing with SDL's opengl" "$work/bv.log" || fail "BV_RENDERER=accelerated did not give the opengl renderer"
[ -s "$work/libs" ] || fail "no OpenGL driver seen in the accelerated game: the look cannot tell"
grep -q "frames at 100 a second (the display does not say its refresh rate)" "$work/bv.log" ||
  fail "the accelerated renderer on Xvfb: no word of the fixed pace"

while IFS='|' read -r what envs args; do
  # shellcheck disable=SC2086
  look $envs -- $args
  grep -q "drawing with SDL's software renderer" "$work/bv.log" || fail "$what: not SDL's software renderer"
  [ -s "$work/libs" ] && fail "$what: the OpenGL driver is loaded into the game: $(tr '\n' ' ' <"$work/libs")"
  grep -q "frames at 100 a second" "$work/bv.log" || fail "$what: no word of the frames' pace"
done <<'CASES'
SDL_RENDER_DRIVER=software|SDL_RENDER_DRIVER=software|
SDL_RENDER_DRIVER=SOFTWARE with --renderer=accelerated|SDL_RENDER_DRIVER=SOFTWARE|--renderer=accelerated
--renderer=software||--renderer=software
BV_RENDERER=software|BV_RENDERER=software|
the game's own choice on llvmpipe||
CASES

look -- --pacing=fixed --renderer=accelerated
grep -q "frames at 100 a second (as asked)" "$work/bv.log" || fail "--pacing=fixed: not as asked"
echo "PASS"
