#!/usr/bin/env bash
# Without a display the game says so in one line on stderr and exits non-zero.
set -uo pipefail
BIN=$1
. "$(dirname "$0")/lib.sh"
e2e_setup
err=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work" "$BIN" 2>&1 >/dev/null)
code=$?
[ "$code" -ne 0 ] || { echo "FAIL: exit code 0 without a display" >&2; exit 1; }
[ "$code" -lt 128 ] || { echo "FAIL: died from a signal ($code)" >&2; exit 1; }
lines=$(printf '%s\n' "$err" | grep -c .)
[ "$lines" -eq 1 ] || { echo "FAIL: expected one line, got: $err" >&2; exit 1; }
printf '%s\n' "$err" | grep -qi "display" || { echo "FAIL: the line does not name the display: $err" >&2; exit 1; }
echo "no-display test passed: $err"
