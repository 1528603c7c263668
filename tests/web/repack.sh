#!/usr/bin/env bash
# A change under res/ reaches the page's packed data at the next build: a
# file added there is packed, a change to it is packed anew, and once it is
# removed it is gone from the data. The file is a probe of this test's own
# (removed again whatever happens); the page's folder is the one make web
# writes.
#   repack.sh BUILD_WEB_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
build="$(cd "${1:?usage: repack.sh BUILD_WEB_DIR}" && pwd)"
[ -f "$build/site/index.html" ] || { echo "repack: no $build/site/index.html (make web)" >&2; exit 1; }
export NODE_PATH=/usr/share/nodejs

probe="$source_dir/res/repack-probe-$$.txt"
trap 'rm -f "$probe"' EXIT

# The packed data the page names, and whether it holds a text.
data_of_page() {
  local name
  name="$(grep -o 'bv\.[0-9a-f]*\.data' "$build/site/index.html" | head -n 1)"
  [ -n "$name" ] || { echo "repack: the page names no data file" >&2; exit 1; }
  echo "$build/site/$name"
}
holds() { grep -qF "$2" "$1"; }
build_web() { cmake --build "$build" -j "${JOBS:-4}" >/dev/null; }

fail=0
first="first-$RANDOM$RANDOM"
second="second-$RANDOM$RANDOM"

echo "$first" >"$probe"
build_web
data="$(data_of_page)"
if holds "$data" "$first"; then echo "repack: an added file is packed"; else
  echo "FAIL: a file added under res/ is not in the packed data" >&2
  fail=1
fi

# Same length, other bytes, and an older time stamp than the build's: only
# the change itself can make the build see it.
echo "$second" >"$probe"
touch -d '-1 minute' "$probe" 2>/dev/null || true
touch "$probe"
build_web
data="$(data_of_page)"
if holds "$data" "$second" && ! holds "$data" "$first"; then echo "repack: a changed file is packed anew"; else
  echo "FAIL: a changed file under res/ did not reach the packed data" >&2
  fail=1
fi

rm -f "$probe"
build_web
data="$(data_of_page)"
if ! holds "$data" "$second"; then echo "repack: a removed file is gone"; else
  echo "FAIL: a file removed from res/ is still in the packed data" >&2
  fail=1
fi
exit $fail
