#!/usr/bin/env bash
# Installs the Debian packages that BV needs for one purpose:
#
#   scripts/setup.sh play            build and run the game (make play)
#   scripts/setup.sh package         that, and build the Debian package (make package)
#   scripts/setup.sh web             that, and the browser build (make web); adds the
#                                    Debian archive's deb-src entries that the web
#                                    libraries' build fetches its sources from
#   scripts/setup.sh test            all of that, and the test suites, the benchmarks and
#                                    the end-to-end tools (make test); the default
#   scripts/setup.sh --list PURPOSE  print the packages of PURPOSE, one a line; install nothing
#
# Idempotent: packages already present are left alone, and apt is only asked
# for what is missing. Uses sudo when not run as root. BV_ASSET_TOOLS=1 adds
# the tools that regenerate the committed art and sounds (tools/gen_assets.py).
set -euo pipefail

# ---- play: what the game needs to build and run ----------------------------------
PLAY_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev libx11-dev
  libsqlite3-dev
  nlohmann-json3-dev
  libcurl4-openssl-dev libssl-dev
  libboost-stacktrace-dev
  libfontconfig-dev fonts-liberation fonts-wqy-microhei
)

# ---- package: the Debian package (CPack; dpkg-shlibdeps for its dependencies) -----
PACKAGE_PACKAGES=(
  dpkg-dev
)

# ---- test: suites, benchmarks, end-to-end and install checks ----------------------
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  sqlite3 python3
  xvfb xdotool imagemagick x11-utils
  desktop-file-utils appstream man-db
  # the walk's and the browser tests' network namespaces (ip link set lo up)
  iproute2
  # the native bridge's tests: JNI, and GNUstep's Foundation for the iOS side
  default-jdk-headless
  gobjc++ libgnustep-base-dev
  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # the layout check of the sources
  clang-format
  # Debian's package checker, for the package's test
  lintian
  # the compiler cache that makes rebuilds across build folders cheap
  ccache
)

# ---- web: the browser build (make web) and its test in headless Chromium ---------
# Debian's Emscripten, node and npm for puppeteer-core, Chromium, and what
# scripts/web-deps.sh needs to fetch, patch and prepare the Debian sources.
WEB_PACKAGES=(
  emscripten nodejs chromium tcl8.6 dpkg-dev patch python3
)
# A node that brings its own npm (nodesource's) conflicts with Debian's npm.
command -v npm >/dev/null 2>&1 || WEB_PACKAGES+=(npm)

# ---- asset tools (BV_ASSET_TOOLS=1) ------------------------------------------------
ASSET_PACKAGES=(
  python3 python3-pil python3-numpy lame
  # the animation made from a replay (scripts/replay-animation.sh)
  ffmpeg
)

usage() {
  sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

# The packages of a purpose, one a line, each once.
packages_for() {
  local -a list
  case "$1" in
    play) list=("${PLAY_PACKAGES[@]}") ;;
    package) list=("${PLAY_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}") ;;
    web) list=("${PLAY_PACKAGES[@]}" "${WEB_PACKAGES[@]}") ;;
    test) list=("${PLAY_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WEB_PACKAGES[@]}") ;;
    *) usage ;;
  esac
  if [ "${BV_ASSET_TOOLS:-0}" = 1 ]; then list+=("${ASSET_PACKAGES[@]}"); fi
  printf '%s\n' "${list[@]}" | awk '!seen[$0]++'
}

list_only=0
if [ "${1:-}" = "--list" ]; then
  list_only=1
  shift
  [ $# -eq 1 ] || usage
fi
[ $# -le 1 ] || usage
purpose=${1:-test}
packages=$(packages_for "$purpose")
if [ "$list_only" = 1 ]; then
  printf '%s\n' "$packages"
  exit 0
fi

missing=()
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# The web libraries are built from Debian's source packages (scripts/web-deps.sh),
# which apt-get source finds only with deb-src entries: the twins of the
# system's own Debian archive entries, in a file of their own, added once.
add_source_entries() {
  local suite list tmp
  suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  apt-get source --print-uris "zlib/$suite" >/dev/null 2>&1 && return 0
  tmp="$(mktemp)"
  list=/etc/apt/sources.list.d/bv-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # Deb822 stanzas: the same entries with Types: deb-src.
    awk 'BEGIN{RS=""; ORS="\n\n"} /URIs:[^\n]*debian/ {gsub(/Types:[^\n]*/, "Types: deb-src"); print}' \
      /etc/apt/sources.list.d/debian.sources >"$tmp"
  fi
  if [ ! -s "$tmp" ] && [ -f /etc/apt/sources.list ]; then
    list=/etc/apt/sources.list.d/bv-deb-src.list
    grep -E '^deb[[:space:]].*debian' /etc/apt/sources.list | sed 's/^deb\([[:space:]]\)/deb-src\1/' >"$tmp" || true
  fi
  if [ ! -s "$tmp" ]; then
    rm -f "$tmp"
    echo "setup: no Debian archive entry in /etc/apt to copy as deb-src; add one for $suite by hand" >&2
    exit 1
  fi
  echo "setup: adding Debian source entries (deb-src) for the web libraries in $list" >&2
  $SUDO install -m 644 "$tmp" "$list"
  rm -f "$tmp"
  $SUDO apt-get update -qq
  if ! apt-get source --print-uris "zlib/$suite" >/dev/null 2>&1; then
    echo "setup: still no source index for zlib/$suite after adding $list" >&2
    exit 1
  fi
}
case "$purpose" in
  web | test) add_source_entries ;;
esac
