#!/usr/bin/env bash
# The command line: --help and --version answer on stdout and exit 0 without
# opening a window, and the manual page says all --help says; an unknown
# option gets one line on stderr that names it and points at --help, and
# exit 2.
set -uo pipefail
BIN=$1
VERSION=$2
MANPAGE=$3
. "$(dirname "$0")/lib.sh"
e2e_setup
# No display at all: answering must not need one.
run() { env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/data" HOME="$work/home" "$BIN" "$@" >"$work/out" 2>"$work/err"; }

run --help; code=$?
[ "$code" -eq 0 ] || fail "--help exits $code"
[ -s "$work/err" ] && fail "--help writes to stderr: $(cat "$work/err")"
grep -q "^Usage: bv" "$work/out" || fail "--help prints no usage line"
for want in "--help" "--version" "--renderer" "$work/data/bv/" "/res/"; do
  grep -qF -- "$want" "$work/out" || fail "--help does not mention $want"
done
[ -e "$work/data" ] && fail "--help made the data directory"
# The manual page says all --help says: every option, every variable of the
# game's own, the exit statuses and the keys.
man_text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$MANPAGE")
for want in $(grep -oE -- '--[a-z]+|BV_[A-Z_]+' "$work/out" | sort -u) \
  ".SH EXIT STATUS" ".SH ENVIRONMENT" ".SH KEYS" Escape F11 Return "right arrow" user-dirs.dirs; do
  grep -qF -- "$want" <<<"$man_text" || fail "the manual page does not mention $want, which --help does"
done

run --version; code=$?
[ "$code" -eq 0 ] || fail "--version exits $code"
[ "$(cat "$work/out")" = "bv $VERSION" ] || fail "--version prints '$(cat "$work/out")', not 'bv $VERSION'"

for bad in --frobnicate -v --renderer=vulkan extra; do
  run "$bad"; code=$?
  [ "$code" -eq 2 ] || fail "$bad exits $code, not 2"
  [ -s "$work/out" ] && fail "$bad writes to stdout"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$bad: not one line on stderr: $(cat "$work/err")"
  grep -qF -- "${bad#--renderer=}" "$work/err" || fail "$bad: the complaint does not name it"
  grep -qF -- 'try `bv --help`' "$work/err" || fail "$bad: the complaint does not point at --help: $(cat "$work/err")"
done
# What the environment and the command line hold reaches stderr escaped, as
# server text reaches the log: no terminal escape, no forged line.
esc=$'\e'
no_forgery() {
  grep -q "$esc" "$work/err" && fail "$1: a raw escape character on stderr: $(cat -v "$work/err")"
  grep -q "^FORGED" "$work/err" && fail "$1: a forged line on stderr: $(cat -v "$work/err")"
  grep -qF -- "$2" "$work/err" || fail "$1: stderr does not show '$2' escaped: $(cat -v "$work/err")"
}
run $'--\xff\e[2J\nFORGED'; code=$?
[ "$code" -eq 2 ] || fail "a non-UTF-8 argument exits $code, not 2"
no_forgery "a non-UTF-8 argument" '--\xff\x1b[2J\nFORGED'
# A replay's file name, here one that does not exist, is named escaped too.
run $'--replay=nothing\e[2J\nFORGED.bvr'; code=$?
[ "$code" -eq 2 ] || fail "a replay that cannot be read exits $code, not 2"
no_forgery "a replay's name" 'nothing\x1b[2J\nFORGED.bvr'
# SDL_VIDEODRIVER names a driver there is none of, so the game stops at once.
env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/data" HOME="$work/home" \
  BV_RENDERER=$'soft\e[31m\nFORGED line' SDL_VIDEODRIVER=$'none\e[2J\nFORGED' "$BIN" >"$work/out" 2>"$work/err"
code=$?
[ "$code" -eq 1 ] || fail "an unknown SDL_VIDEODRIVER exits $code, not 1"
no_forgery "BV_RENDERER" 'BV_RENDERER=soft\x1b[31m\nFORGED line is not'
no_forgery "SDL_VIDEODRIVER" 'none\x1b[2J\nFORGED'
echo "command-line test passed"
