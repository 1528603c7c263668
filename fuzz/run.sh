#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build, side by side (one process each).
#
#   fuzz/run.sh BUILD_DIR SECONDS check    replays every committed seed and
#       regression input, then fuzzes each target for SECONDS from a scratch
#       copy of its seeds (what `make test` runs)
#   fuzz/run.sh BUILD_DIR SECONDS explore  fuzzes each target for SECONDS,
#       growing a corpus kept in BUILD_DIR/corpus/<name> between runs
#
# An input that crashes a target is saved in BUILD_DIR/artifacts/<name>/ and
# the run fails; once the fault is fixed, the input belongs in
# fuzz/regressions/<name>/ so that it is replayed for good.
# FUZZ_ONLY=name runs one target.
set -uo pipefail

build=${1:?build dir}
seconds=${2:?seconds per target}
mode=${3:-check}
here=$(cd "$(dirname "$0")" && pwd)

# name, longest input, seconds allowed for one input
targets=(
  "layout 16384 10"
  "promotion 65536 10"
  "picture 65536 10"
  "replay 16384 10"
)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target: replays its committed inputs (check mode), then fuzzes it.
# Exits non-zero when an input fails; 2 when the target is not built.
run_target() {
  local name=$1 max_len=$2 timeout=$3 failed=0
  local bin="$build/fuzz/fuzz_$name"
  local seeds="$here/corpus/$name"
  local regressions="$here/regressions/$name"
  local artifacts="$build/artifacts/$name"
  local work common start inputs log rc stats execs
  mkdir -p "$artifacts"
  if [ ! -x "$bin" ]; then
    echo "fuzz: $bin is missing; build it with make fuzz-build" >&2
    return 2
  fi
  if [ "$mode" = explore ]; then
    work="$build/corpus/$name"
    mkdir -p "$work"
  else
    work=$(mktemp -d "${TMPDIR:-/tmp}/bv-fuzz-corpus-XXXXXX")
  fi
  # Replayed inputs are taken whole (a regression may be longer than what the
  # fuzzer itself makes); fuzzing keeps to max_len.
  common=(-timeout="$timeout" -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=1)
  start=$(date +%s)
  if [ "$mode" != explore ]; then
    # Every seed and every input that ever crashed the target, once each.
    echo "fuzz: $name: replaying $(ls "$seeds" | wc -l) seeds and $(ls "$regressions" | wc -l) regressions"
    inputs=("$seeds"/*)
    for f in "$regressions"/*; do [ -f "$f" ] && inputs+=("$f"); done
    if ! "$bin" "${common[@]}" "${inputs[@]}" >"$artifacts/replay.log" 2>&1; then
      echo "fuzz: $name: a committed input fails; see $artifacts/replay.log" >&2
      tail -40 "$artifacts/replay.log" >&2
      failed=1
      [ "$mode" = explore ] || { rm -rf "$work"; return 1; }
    fi
  fi
  log="$build/fuzz-$name.log"
  "$bin" "${common[@]}" -max_len="$max_len" -max_total_time="$seconds" "$work" "$seeds" "$regressions" >"$log" 2>&1
  rc=$?
  stats=$(grep -E '^#[0-9]+' "$log" | tail -1)
  execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  echo "fuzz: $name: ${execs:-?} inputs in $(( $(date +%s) - start )) s; last: ${stats:-none}"
  if [ $rc -ne 0 ]; then
    echo "fuzz: $name: crashed (exit $rc); see $log and $artifacts" >&2
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 >&2
    failed=1
  fi
  [ "$mode" = explore ] || rm -rf "$work"
  return $failed
}

pids=()
for t in "${targets[@]}"; do
  read -r name max_len timeout <<<"$t"
  if [ -n "${FUZZ_ONLY:-}" ] && [ "$FUZZ_ONLY" != "$name" ]; then continue; fi
  run_target "$name" "$max_len" "$timeout" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid"
  rc=$?
  [ $rc -eq 0 ] || failed=$(( rc > failed ? rc : failed ))
done
exit $failed
