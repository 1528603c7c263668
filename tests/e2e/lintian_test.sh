#!/usr/bin/env bash
# lintian, Debian's package checker, on the package that `make package` built:
# no error and no warning. Skipped (exit 77) where lintian is not installed.
#   lintian_test.sh BUILD VERSION   (VERSION with the Debian revision)
set -euo pipefail
BUILD=$1
VERSION=$2
. "$(dirname "$0")/lib.sh"
e2e_setup
built_package "$BUILD" "$VERSION"
if ! command -v lintian >/dev/null; then
  echo "SKIPPED: lintian is not installed (scripts/setup.sh test installs it)"
  exit 77
fi

# Every tag down to the informational ones is shown; errors and warnings fail.
status=0
lintian --info --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges is not recommended' "$work/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian finds errors or warnings in $(basename "$deb") (status $status)"
if grep -Eq '^[EW]: ' "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi

# An override silences a tag for good: only the ones that do not apply to a
# package outside Debian's archive may be overridden.
lintian --show-overrides "$deb" >"$work/overrides.log" 2>&1 || true
for tag in $(sed -n 's/^O: bv: \([^ ]*\).*/\1/p' "$work/overrides.log" | sort -u); do
  case "$tag" in
    initial-upload-closes-no-bugs) echo "overridden: $tag" ;;
    *) fail "lintian's $tag is overridden" ;;
  esac
done
echo "lintian test passed: $(basename "$deb")"
