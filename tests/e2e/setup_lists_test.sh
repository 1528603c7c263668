#!/usr/bin/env bash
# The set-up script's two package lists fit their commands: `play` holds what
# the game's own build finds and links (and what that pulls in), and none of
# the test tools; `test` holds all of play's packages and the test tools.
set -euo pipefail
SRC=$1
. "$(dirname "$0")/lib.sh"
e2e_setup

env -u BV_ASSET_TOOLS "$SRC/scripts/setup.sh" --list play >"$work/play"
env -u BV_ASSET_TOOLS "$SRC/scripts/setup.sh" --list test >"$work/test"
[ -s "$work/play" ] || fail "play's list is empty"

missing_in_test=$(comm -23 <(sort "$work/play") <(sort "$work/test"))
[ -z "$missing_in_test" ] || fail "test's list lacks play's packages: $missing_in_test"

# Everything the play list brings onto the machine: its packages and what they depend on.
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances $(cat "$work/play") 2>/dev/null | grep -v '^ ' | sed 's/:.*//' | sort -u >"$work/closure"
grep -qx libsdl2-dev "$work/closure" || fail "apt-cache gave no closure of play's list"

# The test tools stay out of play, directly and through dependencies.
for tool in 'default-jdk.*' 'openjdk-.*' 'gobjc.*' 'libgnustep.*' 'gnustep-.*' 'xvfb' 'xdotool' \
            'imagemagick.*' 'libgtest-dev' 'libgmock-dev' 'libbenchmark-dev' 'desktop-file-utils'; do
  if grep -qx "$tool" "$work/play"; then fail "play's list holds $tool"; fi
  if hit=$(grep -x "$tool" "$work/closure"); then fail "play's list pulls in $hit"; fi
done
for tool in default-jdk-headless libgnustep-base-dev xvfb libgtest-dev; do
  grep -qx "$tool" "$work/test" || fail "test's list lacks $tool"
done

# The game's build alone (no tests, no benchmarks): every library the game links
# and every package configuration it found comes from a package that play installs.
cmake -S "$SRC" -B "$work/build" -DBV_BUILD_TESTS=OFF -DBV_BUILD_BENCH=OFF >"$work/cmake.log" 2>&1 \
  || { cat "$work/cmake.log" >&2; fail "the game's build does not configure"; }
link="$work/build/programs/desktop/CMakeFiles/bv.dir/link.txt"
[ -f "$link" ] || fail "no link line for bv (is this the Makefile generator?)"
found=()
for word in $(cat "$link"); do
  case "$word" in
    /*.so | /*.a) found+=("$word") ;;
    -l*) found+=("$(cc -print-file-name="lib${word#-l}.so")") ;;
  esac
done
while IFS= read -r dir; do found+=("$dir"); done < <(sed -n 's/^[A-Za-z0-9_]*_DIR:PATH=\(\/.*\)$/\1/p' "$work/build/CMakeCache.txt")
[ ${#found[@]} -ge 8 ] || fail "found only ${found[*]} on bv's link line and in the cache"
for f in "${found[@]}"; do
  [ -e "$f" ] || continue
  # The file itself (a -dev package's link), else what it points to.
  owners=$(dpkg -S "$f" 2>/dev/null | sed 's/: .*//' | tr ',' '\n' | sed 's/^ *//; s/:.*//') \
    || owners=$(dpkg -S "$(readlink -f "$f")" 2>/dev/null | sed 's/: .*//' | tr ',' '\n' | sed 's/^ *//; s/:.*//') \
    || fail "no package owns $f"
  ok=0
  for o in $owners; do grep -qx "$o" "$work/closure" && ok=1; done
  [ "$ok" = 1 ] || fail "$f comes from $owners, which play does not install"
done
echo "set-up lists test passed: play has $(wc -l <"$work/play") packages, checked ${#found[@]} libraries and configurations"
