#!/usr/bin/env bash
# The game code talks to the engine only. Its include path holds the engine's
# public headers and the native bridge's, so a game file that includes an
# engine-private header, a backend's header or SDL does not compile: given
# the build tree, that is tried with the game's flags, and every public
# engine header must compile there. What the include path cannot show is
# checked in the sources: the headers of the libraries the engine keeps to
# itself (libcurl, SQLite, OpenSSL, fontconfig, FreeType, Boost) sit on the
# compiler's default path, and the process-wide engine() is callable anywhere.
# Below the game, the engine links no backend: its objects alone, with the
# libraries it is built on, make a program.
set -euo pipefail
SRC=$1
BUILD=${2:-}
[ -d "$SRC/game/app" ] || { echo "FAIL: no game sources under $SRC/game" >&2; exit 1; }
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL|curl/|sqlite3|openssl/|fontconfig/|ft2build|freetype|boost/)'
if hits=$(grep -rnE "$pattern" "$SRC/game"); then
  echo "FAIL: the game includes the headers of a library the engine keeps to itself:" >&2
  printf '%s\n' "$hits" >&2
  exit 1
fi
# Nor do the engine's public headers show the game a type of those libraries,
# not even declared ahead (SDL_Surface*, TTF_Font*, ...).
if hits=$(grep -rnE '\b(SDL|TTF|Mix|IMG)_[A-Za-z]|\b(CURL|sqlite3|FcConfig)\b' "$SRC/engine/include"); then
  echo "FAIL: a public engine header names a type of a library the engine keeps to itself:" >&2
  printf '%s\n' "$hits" >&2
  exit 1
fi
# The game reaches the engine through its app (app.engine()), never through
# the process-wide one.
if hits=$(grep -rnE '(^|[^.>_[:alnum:]])engine\(\)|Engine::current\(' "$SRC/game" | grep -vE 'Engine& engine\(\) \{'); then
  echo "FAIL: the game reaches the engine through the global engine():" >&2
  printf '%s\n' "$hits" >&2
  exit 1
fi
if [ -n "$BUILD" ]; then
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  if ! cmake --build "$BUILD" --target bv_layering_public_headers >"$log" 2>&1; then
    cat "$log" >&2
    echo "FAIL: the public engine headers do not compile with the game's flags" >&2
    exit 1
  fi
  if ! cmake --build "$BUILD" --target bv_layering_engine_alone >"$log" 2>&1; then
    cat "$log" >&2
    echo "FAIL: the engine's objects need a backend to link (above: what they miss)" >&2
    exit 1
  fi
  for probe in includes_sdl:SDL.h includes_engine_private:render/Render.h includes_backend:desktop/Desktop.h; do
    target=bv_layering_${probe%%:*}
    header=${probe#*:}
    if cmake --build "$BUILD" --target "$target" >"$log" 2>&1; then
      echo "FAIL: $target compiled with the game's flags" >&2
      exit 1
    fi
    if ! grep -q "$header" "$log"; then
      cat "$log" >&2
      echo "FAIL: $target failed, but not for want of $header" >&2
      exit 1
    fi
  done
fi
echo "engine-private headers test passed"
