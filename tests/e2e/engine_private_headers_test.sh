#!/usr/bin/env bash
# The game code talks to the engine only: the libraries the engine keeps to
# itself (SDL, libcurl, SQLite, OpenSSL, fontconfig and FreeType) are never
# included from src/. Some of their headers sit on the compiler's default
# include path, so the build alone cannot refuse them.
set -euo pipefail
SRC=$1
[ -d "$SRC/src/app" ] || { echo "FAIL: no game sources under $SRC/src" >&2; exit 1; }
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL|curl/|sqlite3|openssl/|fontconfig/|ft2build|freetype)'
if hits=$(grep -rnE "$pattern" "$SRC/src"); then
  echo "FAIL: the game includes engine-private headers:" >&2
  printf '%s\n' "$hits" >&2
  exit 1
fi
echo "engine-private headers test passed"
