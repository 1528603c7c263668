#!/usr/bin/env bash
# The walk of every button (walk_test.py) on the game as the Debian package
# installs it: the package `make package` built, unpacked with `dpkg -x`, its
# /usr/games/bv started under Xvfb.
#   package_walk_test.sh BUILD VERSION SOURCE_DIR   (VERSION with the Debian revision)
set -euo pipefail
BUILD=$1
VERSION=$2
SOURCE=$(cd "$3" && pwd -P)
. "$(dirname "$0")/lib.sh"
e2e_setup
built_package "$BUILD" "$VERSION"
dpkg -x "$deb" "$work/root"
[ -x "$work/root/usr/games/bv" ] || fail "no usr/games/bv in the package"
python3 "$(dirname "$0")/walk_test.py" "$work/root/usr/games/bv" "$SOURCE"
