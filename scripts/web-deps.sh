#!/usr/bin/env bash
# Builds the libraries of the web build with Emscripten, from Debian's own
# source packages (fetched with apt-get source, by package name), into one
# static prefix kept outside the clone:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/bv-web-deps/<key>
# The key hashes the source versions, the compiler and the build recipe, so only
# the first run on a machine builds; later runs find the prefix and return.
# Prints the prefix's path as the last line on stdout; the build's chatter
# goes to a log in the cache folder. Safe to run again and from two makes at
# once (a lock serialises them).
#
# Every step is checked on its own: a step run as an `if` condition or in a
# function called from one escapes `set -e`.
set -euo pipefail

JOBS="${JOBS:-$(nproc)}"
CACHE_ROOT="${BV_WEB_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/bv-web-deps}"
SUITE="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
SELF="$(readlink -f "${BASH_SOURCE[0]}")"
# Our changes to the sources, one patch per package (PACKAGE-*.patch), part
# of the key.
PATCHES="$(dirname "$SELF")/web-patches"

# The source packages, each taken from the release's own suite (some
# security-suite .dsc files are missing on mirrors).
SOURCES=(zlib libsdl2 libsdl2-image libsdl2-mixer freetype libsdl2-ttf sqlite3 libmd)

# Debian's emcc loads acorn and friends from Debian's node module folder.
export NODE_PATH=/usr/share/nodejs
# Configure-time test programs run under node; node 20 rejects the flag
# emcmake would give it.
EMULATOR="/usr/bin/node;--no-experimental-fetch"

die() { echo "web-deps: $*" >&2; exit 1; }
for tool in emcc emcmake emconfigure emar apt-get dpkg-source tclsh cmake make patch; do
  command -v "$tool" >/dev/null 2>&1 || die "$tool not found (run scripts/setup.sh)"
done

mkdir -p "$CACHE_ROOT" || die "cannot create $CACHE_ROOT"
exec 9>"$CACHE_ROOT/.lock"
flock 9 || die "cannot lock $CACHE_ROOT"

# apt-get source needs source indexes: scripts/setup.sh web adds them.
if ! apt-get source --print-uris "zlib/$SUITE" >/dev/null 2>&1; then
  die "no Debian source index (deb-src) for $SUITE: run scripts/setup.sh web, which adds it"
fi

# The key: every source's .dsc (name and checksum), the compiler, and this
# script's build recipe (from its marker line on): edits above it, such as
# to the checks, keep the libraries already built.
if ! uris="$(for p in "${SOURCES[@]}"; do apt-get source --print-uris "$p/$SUITE" | grep "\.dsc'" || exit 1; done)"; then
  die "cannot list the source packages"
fi
[ "$(printf '%s\n' "$uris" | wc -l)" -eq "${#SOURCES[@]}" ] || die "missing a source package: $uris"
if ! emcc_version="$(emcc --version 2>/dev/null | head -1)"; then die "emcc does not run"; fi
KEY="$( { printf '%s\n' "$uris" | awk '{print $2, $4}'; echo "$emcc_version"; sed -n '/^# ---- build recipe/,$p' "$SELF"; cat "$PATCHES"/*.patch; } | sha256sum | cut -c1-16)"
PREFIX="$CACHE_ROOT/$KEY"
LOG="$CACHE_ROOT/$KEY.log"

# ---- build recipe ------------------------------------------------------------
if [ -f "$PREFIX/.complete" ]; then
  echo "web-deps: cached in $PREFIX" >&2
  echo "$PREFIX"
  exit 0
fi

echo "web-deps: building into $PREFIX (log: $LOG)" >&2
start=$(date +%s)
rm -rf "$PREFIX" "$CACHE_ROOT/$KEY.work"
WORK="$CACHE_ROOT/$KEY.work"
mkdir -p "$PREFIX/include" "$PREFIX/lib" "$WORK" || die "cannot create $PREFIX"
: >"$LOG"

# Runs one step, its output to the log; on failure shows the log's end.
run() {
  if ! "$@" >>"$LOG" 2>&1; then
    echo "web-deps: step failed in $(pwd): $*" >&2
    tail -n 40 "$LOG" >&2
    exit 1
  fi
}

fetch() {  # fetch PACKAGE -> unpacked source folder on stdout
  local pkg="$1" dir
  mkdir -p "$WORK/src/$pkg" || die "cannot create $WORK/src/$pkg"
  cd "$WORK/src/$pkg" || die "cannot enter $WORK/src/$pkg"
  run apt-get source -q "$pkg/$SUITE"
  dir="$(find . -mindepth 1 -maxdepth 1 -type d | head -1)"
  [ -n "$dir" ] || die "no source folder unpacked for $pkg"
  for p in "$PATCHES/$pkg"-*.patch; do
    [ -f "$p" ] || continue
    (cd "$dir" && run patch -p1 --forward -i "$p") || die "$(basename "$p") does not apply to $dir"
  done
  echo "$WORK/src/$pkg/${dir#./}"
}

cmake_build() {  # cmake_build SOURCE_DIR [cmake options...]
  local src="$1"; shift
  local bdir="$WORK/build/$(basename "$src")"
  run emcmake cmake -S "$src" -B "$bdir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR="$PREFIX/lib" \
    -DCMAKE_INSTALL_INCLUDEDIR="$PREFIX/include" \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$EMULATOR" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS_RELEASE="$OPT -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$OPT -DNDEBUG" "$@"
  run cmake --build "$bdir" -j "$JOBS"
  run cmake --install "$bdir"
}

# Built for size: the page's download is most of its start-up on a phone.
OPT=-Oz

step_time() { echo "web-deps: $1 done ($(( $(date +%s) - start )) s)" >&2; }

# zlib (FreeType's compressed fonts).
src="$(fetch zlib)"; cd "$src" || die "cd $src"
CFLAGS="$OPT" run emconfigure ./configure --static --prefix="$PREFIX"
run emmake make -j "$JOBS" libz.a
run emmake make install
step_time zlib

# SDL2: video, audio and events through the browser; no joysticks, haptics,
# sensors or power state, which the game does not ask for.
src="$(fetch libsdl2)"
cmake_build "$src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF \
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_HIDAPI=OFF
step_time SDL2

# SDL2_image with its built-in PNG and JPEG decoders (stb_image), and only
# those two formats: the game's pictures and the promotion's are PNG or JPEG.
src="$(fetch libsdl2-image)"
cmake_build "$src" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
  -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
  -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
  -DSDL2IMAGE_XV=OFF \
  -DSDL2_DIR="$PREFIX/lib/cmake/SDL2"
step_time SDL2_image

# SDL2_mixer: WAV, and MP3 through its bundled decoder; nothing else.
src="$(fetch libsdl2-mixer)"
cmake_build "$src" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
  -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_CMD=OFF -DSDL2_DIR="$PREFIX/lib/cmake/SDL2"
step_time SDL2_mixer

# FreeType, against the zlib above (its own copy would clash with libz.a).
src="$(fetch freetype)"
cmake_build "$src" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON \
  -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include"
step_time FreeType

# SDL2_ttf without HarfBuzz.
src="$(fetch libsdl2-ttf)"
cmake_build "$src" -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF \
  -DSDL2_DIR="$PREFIX/lib/cmake/SDL2" -Dfreetype_DIR="$PREFIX/lib/cmake/freetype" \
  -DFREETYPE_LIBRARY="$PREFIX/lib/libfreetype.a" -DFREETYPE_INCLUDE_DIRS="$PREFIX/include/freetype2" \
  -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include"
step_time SDL2_ttf

# SQLite: the amalgamation is generated natively (it takes tclsh), then
# compiled single-threaded, without what the settings store does not use
# (among SQLite's own recommended options). SQLite asks whether an option is
# defined, so options are only ever given to switch them on.
src="$(fetch sqlite3)"; cd "$src" || die "cd $src"
mkdir -p "$WORK/build/sqlite3" || die "mkdir"
cd "$WORK/build/sqlite3" || die "cd"
run "$src/configure" --disable-tcl
run make -j "$JOBS" sqlite3.c
run emcc "$OPT" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 \
  -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_PROGRESS_CALLBACK -DSQLITE_OMIT_SHARED_CACHE -DSQLITE_OMIT_DECLTYPE \
  -DSQLITE_OMIT_JSON -c sqlite3.c -o sqlite3.o
run emar rcs "$PREFIX/lib/libsqlite3.a" sqlite3.o
run cp sqlite3.h sqlite3ext.h "$PREFIX/include/"
step_time SQLite

# libmd for MD5; its own config.sub predates the emscripten target.
src="$(fetch libmd)"; cd "$src" || die "cd $src"
while IFS= read -r sub; do run cp /usr/share/misc/config.sub "$sub"; done < <(find . -name config.sub)
CFLAGS="$OPT" run emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --prefix="$PREFIX"
run emmake make -j "$JOBS"
run emmake make install
step_time libmd

# nlohmann-json is header-only: the system's copy (Debian's package) is used.
[ -f /usr/include/nlohmann/json.hpp ] || die "nlohmann/json.hpp not found (nlohmann-json3-dev)"
run cp -r /usr/include/nlohmann "$PREFIX/include/"

for lib in libz.a libSDL2.a libSDL2_image.a libSDL2_mixer.a libfreetype.a libSDL2_ttf.a libsqlite3.a libmd.a; do
  [ -f "$PREFIX/lib/$lib" ] || die "$lib was not installed into $PREFIX/lib"
done
rm -rf "$WORK"
printf '%s\n' "$uris" | awk '{print $2}' >"$PREFIX/.complete"
echo "web-deps: built in $(( $(date +%s) - start )) s" >&2
echo "$PREFIX"
