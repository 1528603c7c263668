#!/usr/bin/env bash
# When the accelerated renderer cannot be made, the game falls back to SDL's
# software one and shows its title, with no OpenGL driver loaded for the
# window's surface either. Two ways it fails on real machines:
# - the display has no OpenGL at all (an X server without GLX);
# - the driver is there but refuses the renderer (a shim makes the game's
#   accelerated SDL_CreateRenderer fail while OpenGL itself works).
# Each is asked for the accelerated renderer outright (BV_RENDERER) and left
# to the game's own choice.
set -euo pipefail
BIN=$1
. "$(dirname "$0")/lib.sh"
e2e_setup
title="175,169,219"

# One start with the env assignments given: waits for the title's colour,
# then notes the mapped driver libraries in $work/libs and stops the game.
look() {
  env "$@" "$BIN" 2>"$work/bv.log" &
  bv_pid=$!
  wait_window
  wait_colour "$title" "the title screen" 100
  kill -0 "$bv_pid" || fail "the game exited"
  gl_driver_libs "$bv_pid" >"$work/libs"
  kill -TERM "$bv_pid"
  wait "$bv_pid" || fail "the game did not exit cleanly"
  bv_pid=""
}

# The shim, built here for this machine.
cc -O2 -shared -fPIC -o "$work/shim.so" "$(dirname "$0")/refuse_accelerated_shim.c" -ldl ||
  fail "cannot build the shim"

# Each case: what | extra Xvfb arguments | env assignments.
while IFS='|' read -r what xvfb_args envs; do
  XVFB_ARGS=$xvfb_args start_xvfb
  # A sanitized build's runtime must otherwise be the first library loaded.
  # shellcheck disable=SC2086
  look ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" $envs
  grep -q "drawing with SDL's software renderer" "$work/bv.log" || fail "$what: no fall-back to SDL's software renderer"
  [ -s "$work/libs" ] && fail "$what: an OpenGL driver is loaded into the game: $(tr '\n' ' ' <"$work/libs")"
  case $envs in
  *shim.so*) grep -q "shim: refused an accelerated renderer" "$work/bv.log" || fail "$what: the shim refused nothing" ;;
  esac
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done <<CASES
no GLX, accelerated asked|-extension GLX|BV_RENDERER=accelerated
no GLX, the game's own choice|-extension GLX|
accelerated refused, asked||BV_RENDERER=accelerated LD_PRELOAD=$work/shim.so
accelerated refused, SDL_RENDER_DRIVER=opengl||SDL_RENDER_DRIVER=opengl LD_PRELOAD=$work/shim.so
CASES
echo "PASS"
