#!/usr/bin/env bash
# Share in the program as shipped, and a play that acts on nothing outside.
# The real binary under Xvfb records a round (--record): Play, three holds of
# the Space key, the crash; on the game-over screen a click on Share saves
# the round's picture into the pictures folder and opens it with xdg-open (a
# stand-in on PATH notes its arguments), and a click on More games opens the
# maker's page the same way. Then the recording is played in the window
# (bv --replay) and headless (bv_replay play): both press Share and More
# games at the same frames, say so, and save no picture and open nothing.
set -euo pipefail
BIN=$1
TOOL=$2
SRC=$3
. "$(dirname "$0")/lib.sh"
e2e_setup
start_xvfb
unset BV_RENDERER SDL_RENDER_DRIVER XDG_PICTURES_DIR
export XDG_CONFIG_HOME="$work/config"
pictures="$HOME/Pictures"
mkdir -p "$pictures" "$work/bin"
opened="$work/opened.txt"
: >"$opened"
cat >"$work/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$*" >>"$opened"
STUB
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# A button's place in the tall layout, in window pixels: prints x y.
button_at() { button_position "$SRC/res/UI/mainLy1.json" "$1" "$WIDTH" "$HEIGHT" | cut -d' ' -f1,2; }
saved_pictures() { find "$pictures" -type f -name 'BV-*.png' | sort; }
# Waits up to $2 tenths of a second for a line matching $1 in the stand-in's notes.
wait_opened() {
  for _ in $(seq "$2"); do grep -q -- "$1" "$opened" && return 0; sleep 0.1; done
  fail "xdg-open was not asked for $1; it was asked for: $(cat "$opened")"
}

"$BIN" --record "$work/run.bvr" 2>"$work/bv.log" &
bv_pid=$!
wait_window
title="175,169,219"
round="211,210,232"
wait_colour "$title" "title screen" 100
read -r px py < <(button_at Bt_KtKaiShi01)
play_short_round "$px" "$py" "$title" "$round"
# The menu has zoomed in and stands still.
sleep 1
read -r sx sy < <(button_at Bt_KtFenXiang01)
xdotool mousemove --window "$wid" "$sx" "$sy" click 1
for _ in $(seq 100); do [ -n "$(saved_pictures)" ] && break; sleep 0.1; done
picture=$(saved_pictures)
[ -n "$picture" ] || fail "Share saved no picture in $pictures"
[ "$(printf '%s\n' "$picture" | wc -l)" -eq 1 ] || fail "one Share saved more than one picture: $picture"
case "$picture" in "$pictures"/BV/BV-*-*.png) ;; *) fail "Share saved $picture, not $pictures/BV/BV-<score>-<time>.png" ;; esac
[ "$(head -c 8 "$picture" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "$picture is no PNG"
wait_opened "^$picture\$" 100
read -r mx my < <(button_at Bt_KtGenDuo01)
xdotool mousemove --window "$wid" "$mx" "$my" click 1
wait_opened '^https://' 100
kill -TERM "$bv_pid" 2>/dev/null || true
wait "$bv_pid" 2>/dev/null || true
bv_pid=""
[ "$(wc -l <"$opened")" -eq 2 ] || fail "xdg-open was asked $(wc -l <"$opened") times, not twice: $(cat "$opened")"
link=$(sed -n 2p "$opened")
grep -q '^end ' "$work/run.bvr" || fail "--record wrote no whole replay"

# The plays: the same presses, noted, and nothing acted on.
: >"$opened"
check_play() {
  local what=$1 out=$2
  grep -q "checkpoints and the end match" "$out" || fail "$what: $(cat "$out")"
  grep -q "not acted on: .*AppController\.shareAction {step=[0-9]*}" "$out" || fail "$what: Share not noted: $(cat "$out")"
  grep -qF -- "link $link" "$out" || fail "$what: the link not noted: $(cat "$out")"
  sleep 1
  [ "$(saved_pictures)" = "$picture" ] || fail "$what saved a picture: $(saved_pictures)"
  [ -s "$opened" ] && fail "$what asked xdg-open for: $(cat "$opened")"
  return 0
}
timeout 120 "$BIN" --replay "$work/run.bvr" >"$work/window.txt" 2>>"$work/bv.log" ||
  fail "window play: $(cat "$work/window.txt")"
check_play "bv --replay" "$work/window.txt"
grep -q "play: not acted on: AppController.shareAction" "$work/bv.log" || fail "bv --replay logged no Share it did not act on"
"$TOOL" play "$work/run.bvr" >"$work/headless.txt" 2>&1 || fail "headless play: $(cat "$work/headless.txt")"
check_play "bv_replay play" "$work/headless.txt"
echo "PASS"
