#!/usr/bin/env bash
# The web build in headless Chromium (tests/web/browser_test.mjs, then
# phone_test.mjs, gesture_test.mjs, then walk_page.mjs: every button tapped), each inside
# a network namespace of its own: only its loopback exists, so the page's server and
# the stand-in promotion server on port 80 see nothing else, and nothing else sees them.
#   run.sh BUILD_WEB_DIR [SCRIPT...]   (SCRIPT: browser_test.mjs, phone_test.mjs, gesture_test.mjs,
#                                       walk_page.mjs, replay_page.mjs, replay_outside.mjs,
#                                       two_tabs.mjs, settings_move.mjs, bench.mjs)
# BV_CHROMIUM names the browser (default: chromium from PATH).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: run.sh BUILD_WEB_DIR [SCRIPT...]}" && pwd)"
shift
scripts=("$@")
[ ${#scripts[@]} -gt 0 ] || scripts=(browser_test.mjs phone_test.mjs gesture_test.mjs walk_page.mjs)
for s in "${scripts[@]}"; do
  [ -f "$here/$s" ] || { echo "test-web: no $here/$s" >&2; exit 1; }
done
[ -f "$build/site/index.html" ] || [ -f "$build/index.html" ] || { echo "test-web: no $build/site/index.html (make web)" >&2; exit 1; }
chromium="${BV_CHROMIUM:-$(command -v chromium || true)}"
[ -n "$chromium" ] && [ -x "$chromium" ] || { echo "test-web: chromium not found (scripts/setup.sh)" >&2; exit 1; }

# puppeteer-core, as pinned in package-lock.json.
if [ ! -f "$here/node_modules/.package-lock.json" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
  if ! (cd "$here" && npm ci --no-audit --no-fund --loglevel=error); then
    echo "test-web: npm ci failed" >&2
    exit 1
  fi
fi

# As root a plain network namespace; otherwise one inside a user namespace.
ns=(unshare -n)
[ "$(id -u)" -eq 0 ] || ns=(unshare -rn)
for s in "${scripts[@]}"; do
  echo "test-web: $s" >&2
  "${ns[@]}" sh -c 'ip link set lo up && exec node "$0" "$@"' "$here/$s" "$build" "$chromium" || exit 1
done
