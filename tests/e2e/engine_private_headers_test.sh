#!/usr/bin/env bash
# The game code talks to the engine only. The libraries the engine keeps to
# itself (SDL, libcurl, SQLite, OpenSSL, fontconfig and FreeType) and the
# engine's internal headers (engine/<concern>/) are never included from game/.
# Some of those libraries' headers sit on the compiler's default include path,
# so the sources are searched too; given the build tree, the build itself is
# tried: with the game's flags every public engine header compiles, while a
# file that includes SDL does not.
set -euo pipefail
SRC=$1
BUILD=${2:-}
[ -d "$SRC/game/app" ] || { echo "FAIL: no game sources under $SRC/game" >&2; exit 1; }
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL|curl/|sqlite3|openssl/|fontconfig/|ft2build|freetype|boost/|render/|net/SendFailures|core/StackTrace|headless/|engine/)'
if hits=$(grep -rnE "$pattern" "$SRC/game"); then
  echo "FAIL: the game includes engine-private headers:" >&2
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
  for probe in includes_sdl:SDL.h; do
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
