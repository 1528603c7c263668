#!/usr/bin/env bash
# The golden replays on the WebAssembly build: bv_replay.js (the headless
# player compiled with Emscripten) plays each under node and checks every
# checkpoint and the end, so the browser's build of the round computes the
# same bits as the desktop's.  Usage: tests/web/replays.sh BUILD_WEB_DIR
set -euo pipefail
build=${1:?web build dir}
src=$(cd "$(dirname "$0")/../.." && pwd)
tool="$build/bv_replay.js"
[ -f "$tool" ] || { echo "replays: $tool is missing (make web builds it)" >&2; exit 2; }
failed=0
for f in "$src"/tests/replays/*.bvr; do
  if ! NODE_PATH=/usr/share/nodejs node --no-experimental-fetch "$tool" play "$f"; then
    echo "FAIL: $f on the WebAssembly build" >&2
    failed=1
  fi
done
exit $failed
