# Shared by the end-to-end scripts. Those that drive the real game in an X
# window under Xvfb call e2e_setup first, or define `work` (a scratch folder)
# and `fail MESSAGE` themselves before they call start_xvfb.

# The usual start of a script: a fresh scratch folder $work, removed at exit
# once the game ($bv_pid) and Xvfb ($xvfb_pid) are stopped, where they run
# (the game with the signal $bv_stop_signal, TERM unless the script sets
# another); and fail MESSAGE, which prints the message and the game's log
# ($work/bv.log, where there is one) on stderr and exits 1.
e2e_setup() {
  work=$(mktemp -d)
  xvfb_pid=""
  bv_pid=""
  bv_stop_signal=TERM
  trap e2e_cleanup EXIT
  fail() { echo "FAIL: $*" >&2; [ -f "$work/bv.log" ] && sed 's/^/  bv: /' "$work/bv.log" >&2; exit 1; }
}

e2e_cleanup() {
  [ -n "$bv_pid" ] && kill -s "$bv_stop_signal" "$bv_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

# Starts Xvfb on a free display with a 1024 x 1280 screen (or $1), with the
# further server arguments in $XVFB_ARGS (word-split), and points
# the game at it, at a data home and a cache folder inside $work and at a
# silent audio driver.
# Sets xvfb_pid; the caller's clean-up kills it.
start_xvfb() {
  local screen=${1:-1024x1280x24}
  # -noreset: by default the server resets itself each time its last client
  # goes (a killed game, a finished xdotool), and a game that connects during
  # the reset is refused ("no display available (x11 not available)"); on a
  # busy machine the reset is slow enough to be met often.
  rm -f "$work/display"
  # shellcheck disable=SC2086
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset ${XVFB_ARGS:-} 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$work/display")"
  export XDG_DATA_HOME="$work/data"
  export XDG_CACHE_HOME="$work/cache"
  # A home of its own too: Share saves into its pictures folder.
  export HOME="$work/home"
  mkdir -p "$HOME"
  export SDL_AUDIODRIVER=dummy
}

# Waits up to 20 s for the game's window to show; sets wid and the window's
# X, Y, WIDTH and HEIGHT. A window that closes while xdotool walks the window
# tree (the renderer probe's, or a killed game's) makes xdotool fail with
# BadWindow, so a failed look is tried again until the time is up. A game
# ($bv_pid) that exits meanwhile fails at once, with its exit status.
wait_window() {
  local deadline=$((SECONDS + 20)) geometry status
  while :; do
    if [ -n "${bv_pid:-}" ] && ! kill -0 "$bv_pid" 2>/dev/null; then
      status=0
      wait "$bv_pid" 2>/dev/null || status=$?
      bv_pid=""
      fail "the game exited (status $status) before its window appeared"
    fi
    wid=$(xdotool search --onlyvisible --name '^BV$' 2>/dev/null | head -1) || wid=""
    if [ -n "$wid" ] && geometry=$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null); then
      eval "$geometry"
      return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || fail "no window appeared"
    sleep 0.1
  done
}

# The OpenGL driver's own files as process $1 maps them, one a line.
gl_driver_libs() { { grep -E '_dri\.so|libgallium|libGLX_mesa|libEGL_mesa' "/proc/$1/maps" || true; } | awk '{print $NF}' | sort -u; }

# A button's place in a menu layout file, for a window of WIDTH x HEIGHT
# pixels with the design letterboxed in it: prints the window pixel (x y),
# then the design units (x y).  Usage: button_position LAYOUT NAME WIDTH HEIGHT
button_position() {
  python3 - "$1" "$2" "$3" "$4" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
w, h = int(sys.argv[3]), int(sys.argv[4])
dw, dh = doc["designSize"]
s = min(w / dw, h / dh)
ox, oy = (w - dw * s) / 2, (h - dh * s) / 2
b = next(c for c in doc["root"]["children"] if c["name"] == sys.argv[2])
x, y = b["position"]
print(int(ox + x * s), int(oy + (dh - y) * s), x, y)
PY
}

# Play's place: button_position for Play.  Usage: play_position LAYOUT WIDTH HEIGHT
play_position() { button_position "$1" Bt_KtKaiShi01 "$2" "$3"; }

# From the title screen: presses Play at window pixel ($1, $2), waits for the
# round's colour $4, lifts the ball three times with Space and waits for the
# round to end on its own, back on the menu's colour $3.
play_short_round() {
  xdotool mousemove --window "$wid" "$1" "$2" click 1
  wait_colour "$4" "the round" 30
  for hold in 0.3 0.25 0.3; do
    xdotool keydown --window "$wid" space
    sleep "$hold"
    xdotool keyup --window "$wid" space
    sleep 0.35
  done
  wait_colour "$3" "the game-over screen" 300
}

# Pixel (x, y) of the game's window as "r,g,b", from a screenshot. Needs the
# window's X and Y (xdotool getwindowgeometry --shell).
pixel() {
  import -window root "$work/shot.png" 2>/dev/null
  convert "$work/shot.png" -format "%[fx:int(255*p{$((X + $1)),$((Y + $2))}.r)],%[fx:int(255*p{$((X + $1)),$((Y + $2))}.g)],%[fx:int(255*p{$((X + $1)),$((Y + $2))}.b)]" info:
}

# Waits up to $3 tenths of a second for the window's pixel at (5, 5) to be $1
# ("r,g,b"); $2 names what is awaited in the failure.
wait_colour() {
  local want=$1 what=$2 tries=$3 got=""
  for _ in $(seq "$tries"); do
    got=$(pixel 5 5)
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "$what: expected $want at the window's corner, saw $got"
}

# The Debian package `make package` left in build folder $1 for version $2
# (with its Debian revision): sets deb, or fails when there is none or when it
# is older than the game binary it was made from (a build since, no cpack).
built_package() {
  local build=$1 version=$2
  local -a found
  mapfile -t found < <(ls "$build"/bv_"$version"_*.deb 2>/dev/null)
  [ ${#found[@]} -eq 1 ] || fail "expected one bv_${version}_*.deb in $build, found ${#found[@]}: run make package"
  deb=${found[0]}
  if [ -e "$build/bv" ] && [ "$build/bv" -nt "$deb" ]; then
    fail "$deb is older than $build/bv: run make package"
  fi
}
