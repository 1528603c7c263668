#!/usr/bin/env bash
# The real game killed with SIGKILL at random moments while rounds are
# played under Xvfb, again and again. After every kill the settings
# database must pass SQLite's integrity check, "retryNum" must never have
# gone backwards, a share snapshot that exists must be a whole PNG, and the
# temporary file of a snapshot cut short must be gone once the next game runs.
# Usage: kill_test.sh BINARY SOURCE_DIR [KILLS] [SEED]
set -euo pipefail
BIN=$1
SRC=$2
KILLS=${3:-50}
SEED=${4:-$(date +%s)}
RANDOM=$SEED
. "$(dirname "$0")/lib.sh"
e2e_setup
bv_stop_signal=KILL
# The run's seed and kill in every failure, and only the end of the game's log.
fail() { echo "FAIL (seed $SEED, kill $kill_no): $*" >&2; [ -f "$work/bv.log" ] && tail -50 "$work/bv.log" | sed 's/^/  bv: /' >&2; exit 1; }
kill_no=0

start_xvfb
# A press that lands on another button while a screen zooms in may open a
# store link: the desktop's link handler only notes it here.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$@" >> "%s/opened"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# Rated already, so "retryNum" counts up for ever instead of going back to 0
# at the rating prompt.
db="$XDG_DATA_HOME/bv/settings.sqlite3"
mkdir -p "$(dirname "$db")"
sqlite3 "$db" "CREATE TABLE settings(key TEXT PRIMARY KEY, value); INSERT INTO settings VALUES ('isPingFen', 1);"

# Sleeps a random time of $1 to $2 hundredths of a second.
random_sleep() { local cs=$(( $1 + RANDOM % ($2 - $1 + 1) )); sleep "$(printf '%d.%02d' $((cs / 100)) $((cs % 100)))"; }

highest=0
killed_writing=0
left_by=""
start=$(date +%s)
for kill_no in $(seq "$KILLS"); do
  "$BIN" 2>"$work/bv.log" &
  bv_pid=$!
  wait_window
  read -r px py _ < <(play_position "$SRC/res/UI/mainLy1.json" "$WIDTH" "$HEIGHT")
  # Press Play now and then (title and game-over screens share the layout;
  # in a round a short press only lifts the ball a little), and kill the game
  # at a random moment: on the title screen, in a round, at the crash while
  # the snapshot is written, or on the game-over screen as it counts.
  now_cs() { echo $(( $(date +%s%N) / 10000000 )); }
  deadline=$(( $(now_cs) + 30 + RANDOM % 370 ))
  random_sleep 5 20
  while [ "$(now_cs)" -lt "$deadline" ]; do
    xdotool mousemove --window "$wid" "$px" "$py" click 1 2>/dev/null || true
    left=$(( deadline - $(now_cs) ))
    [ "$left" -gt 0 ] || break
    pause=$(( 70 + RANDOM % 40 ))
    [ "$pause" -lt "$left" ] || pause=$left
    random_sleep "$pause" "$pause"
  done
  # The temporary file the last kill left was removed when this game started.
  if [ -n "$left_by" ] && ls "$XDG_DATA_HOME/bv"/.share.jpg.part-"$left_by"-* >/dev/null 2>&1; then
    fail "the temporary file of the game killed before (pid $left_by) is still there"
  fi
  # A game that died on its own is a failure, not a kill: only SIGKILL's
  # status (128 + 9) is the test's doing.
  killed=$bv_pid
  kill -9 "$bv_pid" 2>/dev/null || true
  status=0
  wait "$bv_pid" 2>/dev/null || status=$?
  bv_pid=""
  [ "$status" -eq 137 ] || fail "the game exited on its own (status $status) before it was killed"
  grep -q "^ERROR: " "$work/bv.log" && fail "the game reported an error"
  left_by=""
  if ls "$XDG_DATA_HOME/bv"/.share.jpg.part-"$killed"-* >/dev/null 2>&1; then
    killed_writing=$((killed_writing + 1))
    left_by=$killed
  fi

  check=$(sqlite3 "$db" "PRAGMA integrity_check") || fail "sqlite3 cannot open the database"
  [ "$check" = "ok" ] || fail "integrity check: $check"
  retry=$(sqlite3 "$db" "select coalesce((select value from settings where key = 'retryNum'), 0)")
  [ "$retry" -ge "$highest" ] || fail "retryNum went back from $highest to $retry"
  highest=$retry
  share="$XDG_DATA_HOME/bv/share.jpg"
  if [ -f "$share" ]; then
    python3 - "$share" <<'PY' || fail "share.jpg is not a whole PNG"
import sys
b = open(sys.argv[1], "rb").read()
assert b[:8] == b"\x89PNG\r\n\x1a\n" and b[-8:-4] == b"IEND", len(b)
PY
  fi
done
elapsed=$(( $(date +%s) - start ))
[ "$highest" -gt 0 ] || fail "no game over was ever counted: the rounds did not run"
echo "kill test passed: $KILLS kills in ${elapsed}s (seed $SEED), retryNum reached $highest, $killed_writing kills left a snapshot half written"
