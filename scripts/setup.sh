#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing BV need.
# Idempotent: packages already present are left alone, and apt is only asked
# for what is missing. Uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
  libsqlite3-dev sqlite3
  nlohmann-json3-dev
  libcurl4-openssl-dev libssl-dev
  libboost-stacktrace-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-wqy-microhei
  xvfb xdotool imagemagick x11-utils python3
  default-jdk-headless
  gobjc++ libgnustep-base-dev
)
# Tools that regenerate the committed art and sounds (tools/gen_assets.py).
if [ "${BV_ASSET_TOOLS:-0}" = 1 ]; then
  PACKAGES+=(python3-pil python3-numpy lame)
fi

# The web build (make web) and its browser test (make test-web): Debian's
# Emscripten, node and npm for puppeteer-core, Chromium, and what
# scripts/web-deps.sh needs to fetch and prepare the Debian sources.
PACKAGES+=(emscripten nodejs chromium tcl8.6 dpkg-dev)
# A node that brings its own npm (nodesource's) conflicts with Debian's npm.
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
