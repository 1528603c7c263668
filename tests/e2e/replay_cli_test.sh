#!/usr/bin/env bash
# bv_replay's command line: --help is the usage on stdout with status 0; a
# wrong command line (a count that is no whole number from 1 too) is the
# usage on stderr with status 64; every file or
# folder that cannot be read or written is one line on stderr naming it and
# status 2, never an abort.
set -uo pipefail
TOOL=$1
SRC=$2
. "$(dirname "$0")/lib.sh"
e2e_setup
golden="$SRC/tests/replays/top.bvr"
printf 'not a folder\n' >"$work/afile"
mkdir -p "$work/adir"
run() { "$TOOL" "$@" >"$work/out" 2>"$work/err"; }

run --help; code=$?
[ "$code" -eq 0 ] || fail "--help exits $code"
[ -s "$work/err" ] && fail "--help writes to stderr: $(cat "$work/err")"
grep -q "^usage: bv_replay play FILE" "$work/out" || fail "--help prints no usage: $(cat "$work/out")"

for wrong in "" "frobnicate" "play"; do
  # shellcheck disable=SC2086
  run $wrong; code=$?
  [ "$code" -eq 64 ] || fail "'$wrong' exits $code, not 64"
  grep -q "^usage: bv_replay" "$work/err" || fail "'$wrong': no usage on stderr"
done

# A count that is no whole number from 1 is a wrong command line too, and the
# line before the usage names the option (0 and "abc" were read as 0: all
# pictures, or none, without a word).
for opt in --from --to --every --times; do
  for bad in abc 0 -3 5x ""; do
    run play "$golden" --pictures "$work/counted" "$opt" "$bad"; code=$?
    [ "$code" -eq 64 ] || fail "$opt '$bad' exits $code, not 64"
    grep -qF -- "bv_replay: $opt wants a whole number from 1" "$work/err" || fail "$opt '$bad': no word of the option: $(cat "$work/err")"
    [ -e "$work/counted" ] && fail "$opt '$bad': pictures were written"
  done
done

# Each row: what is wrong | the arguments | text the one line must hold.
while IFS='|' read -r what args want; do
  # shellcheck disable=SC2086
  run $args; code=$?
  [ "$code" -eq 2 ] || fail "$what: status $code, not 2: $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what: not one line on stderr: $(cat "$work/err")"
  grep -qF -- "$want" "$work/err" || fail "$what: the line does not name $want: $(cat "$work/err")"
  grep -q "^bv_replay: " "$work/err" || fail "$what: the line does not start with the program's name"
done <<ROWS
no such replay|play $work/none.bvr|$work/none.bvr
a folder as the replay|play $work/adir|$work/adir
a file as the pictures folder|play $golden --pictures $work/afile|$work/afile
a folder under a file|play $golden --pictures $work/afile/frames --to 3|$work/afile/frames
a file as the goldens' folder|record-goldens $work/afile|$work/afile
ROWS

# A good folder still works.
run play "$golden" --pictures "$work/frames" --to 3; code=$?
[ "$code" -eq 0 ] || fail "pictures into a fresh folder: status $code: $(cat "$work/err")"
[ "$(find "$work/frames" -name 'frame-*.png' | wc -l)" -eq 3 ] || fail "not 3 pictures in $work/frames"
echo "PASS"
