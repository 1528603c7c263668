#!/usr/bin/env bash
# Files that are not what their name says, against every reader that takes
# one from outside: the OpenGL probe's cache (bv in a window under Xvfb),
# `bv --replay` and `bv_replay play`. Each kind of file is met with an answer
# in seconds and one line naming the file and why: the replay readers refuse
# with status 2, the game ignores the cache, probes again and opens its
# window. The time-out and the memory ceiling only tell a hang or a file read
# whole from an answer; they are far above what an answer takes.
#
# An unreadable file (mode 000) is no obstacle to root, so that cell is
# skipped, and said, when the test runs as root.
set -euo pipefail
BIN=$1
TOOL=$2
. "$(dirname "$0")/lib.sh"
e2e_setup
start_xvfb
unset BV_RENDERER SDL_RENDER_DRIVER

# ASan reserves terabytes of address space: no ceiling can be set under it.
ceiling_kb=$((1536 * 1024))
if ldd "$BIN" 2>/dev/null | grep -q libasan; then ceiling_kb=unlimited; fi

kinds=(fifo zero sparse folder garbage unreadable)
# Makes the kind $1 at the path $2.
make_kind() {
  rm -rf "$2"
  mkdir -p "$(dirname "$2")"
  case $1 in
    fifo) mkfifo "$2" ;;
    zero) ln -s /dev/zero "$2" ;;
    sparse) truncate -s 1G "$2" ;;
    folder) mkdir "$2" ;;
    garbage) head -c 4096 /dev/urandom >"$2" ;;
    unreadable) printf 'BVREPLAY 1\n' >"$2" && chmod 000 "$2" ;;
  esac
}
# What the reader says of the kind $1 (an extended regular expression).
said_of() {
  case $1 in
    fifo) echo "is a FIFO, not a regular file" ;;
    zero) echo "is a character device, not a regular file" ;;
    sparse) echo "is larger than [0-9]+ bytes" ;;
    folder) echo "is a folder, not a regular file" ;;
    garbage) echo "not a replay|is not a probe cache" ;;
    unreadable) echo "cannot be opened: Permission denied" ;;
  esac
}
skip_cell() { [ "$1" = unreadable ] && [ "$(id -u)" = 0 ]; }

# Runs $@ with the ceiling and a time-out; sets status and out.
run_bounded() {
  status=0
  out=$( (ulimit -v "$ceiling_kb" && timeout -k 2 20 "$@") 2>&1) || status=$?
}

skipped=0
for kind in "${kinds[@]}"; do
  if skip_cell "$kind"; then
    skipped=$((skipped + 1))
    continue
  fi
  file="$work/replays/$kind.bvr"
  make_kind "$kind" "$file"
  for reader in "$TOOL play" "$BIN --replay"; do
    # shellcheck disable=SC2086
    run_bounded $reader "$file"
    [ "$status" != 124 ] && [ "$status" != 137 ] || fail "$reader $kind: no answer within 20 s"
    [ "$status" = 2 ] || fail "$reader $kind: status $status, expected 2: $out"
    [ "$(printf '%s\n' "$out" | grep -c .)" = 1 ] || fail "$reader $kind: expected one line, got: $out"
    printf '%s\n' "$out" | grep -q "$kind.bvr" || fail "$reader $kind: the line does not name the file: $out"
    printf '%s\n' "$out" | grep -Eq "$(said_of "$kind")" || fail "$reader $kind: the line does not say why: $out"
  done
done

# The probe cache: the window opens all the same, the log says once what the
# cache was, and the probe ran (its answer is in the log without "as probed
# before").
cache="$XDG_CACHE_HOME/bv/opengl-probe"
for kind in "${kinds[@]}"; do
  skip_cell "$kind" && continue
  make_kind "$kind" "$cache"
  (ulimit -v "$ceiling_kb" && exec "$BIN") 2>"$work/bv.log" &
  bv_pid=$!
  wait_window
  kill -TERM "$bv_pid" 2>/dev/null || true
  wait "$bv_pid" 2>/dev/null || true
  bv_pid=""
  lines=$(grep -c "OpenGL probe cache" "$work/bv.log" || true)
  [ "$lines" = 1 ] || fail "probe cache $kind: expected one line about the cache, got $lines"
  grep "OpenGL probe cache" "$work/bv.log" | grep -q "opengl-probe" || fail "probe cache $kind: the line does not name it"
  grep "OpenGL probe cache" "$work/bv.log" | grep -Eq "$(said_of "$kind")" || fail "probe cache $kind: no reason"
  grep -q "probing again" "$work/bv.log" || fail "probe cache $kind: not probed again"
  grep -q "as probed before" "$work/bv.log" && fail "probe cache $kind: taken as a cache"
  rm -rf "$cache"
done
[ "$skipped" = 0 ] || echo "skipped the unreadable file: running as root, which reads it all the same"
echo "PASS"
