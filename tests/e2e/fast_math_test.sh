#!/usr/bin/env bash
# The unsafe floating-point modes are refused with a one-line reason, since
# replays need exact floating point: at configure time when they come in the
# flags CMake is given (the cache or $CXXFLAGS), at compile time in any file
# that sees the engine's geometry, whichever way they came.
#   fast_math_test.sh SOURCE_DIR CXX_COMPILER
set -euo pipefail
SRC=$1
CXX=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
reason='replays need exact floating point'
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

printf '#include "bv/core/Geometry.h"\nint main() { return bv::Vec2{1, 2}.x == 1 ? 0 : 1; }\n' >"$tmp/probe.cpp"
compile() { "$CXX" -std=c++20 -fsyntax-only -I"$SRC/engine/include" "$@" "$tmp/probe.cpp" >"$tmp/out" 2>&1; }

# Without such a flag the probe compiles: a failure below is the flag's.
compile -O2 || { cat "$tmp/out" >&2; fail "the probe does not compile with -O2"; }
for flag in -ffast-math -Ofast -ffinite-math-only; do
  if compile "$flag"; then
    fail "a file that sees bv/core/Geometry.h compiled with $flag"
  elif ! grep -q "$reason" "$tmp/out"; then
    cat "$tmp/out" >&2
    fail "$flag refused, but not with the reason"
  fi
done

# Configure runs: each must stop with the flag and the reason in one line.
#   refused NAME FLAG [cmake arguments...]
refused() {
  local name=$1 flag=$2
  shift 2
  if cmake -S "$SRC" -B "$tmp/build-$name" -DCMAKE_CXX_COMPILER="$CXX" "$@" >"$tmp/out" 2>&1; then
    fail "configure ($name) accepted $flag"
  elif ! grep -q -- "$flag in CMAKE_.*: $reason" "$tmp/out"; then
    cat "$tmp/out" >&2
    fail "configure ($name) failed, but not with $flag and the reason"
  fi
}
refused cache -ffast-math "-DCMAKE_CXX_FLAGS=-O2 -ffast-math"
refused unsafe -funsafe-math-optimizations -DCMAKE_CXX_FLAGS=-funsafe-math-optimizations
refused build-type -ffinite-math-only -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -ffinite-math-only"
CXXFLAGS="-g -Ofast" refused environment -Ofast

[ "$failures" -eq 0 ] || exit 1
echo "fast-math test passed"
