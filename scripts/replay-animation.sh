#!/usr/bin/env bash
# A short animation of a replay, for the README and the AppStream metadata:
# the replay is played headless, its frames FROM to TO (every EVERY-th) are
# drawn as PNG pictures, and ffmpeg (Debian's) makes an animated WebP of
# them at a third of their size and 100 / EVERY frames a second, looping.
#
#   scripts/replay-animation.sh REPLAY OUT.webp [FROM TO EVERY]
#
# The defaults take 8 s of the long golden round: frames 300 to 1100, every
# 5th (20 frames a second), about 300 KB.
# BUILD=dir names the build holding bv_replay (build).
set -euo pipefail
replay=${1:?replay file}
out=${2:?output .webp}
from=${3:-300}
to=${4:-1100}
every=${5:-5}
build=${BUILD:-build}
tool="$build/bv_replay"
[ -x "$tool" ] || { echo "replay-animation: $tool is missing (make golden-replays builds it)" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "replay-animation: ffmpeg is missing (BV_ASSET_TOOLS=1 scripts/setup.sh)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" play "$replay" --pictures "$work" --from "$from" --to "$to" --every "$every" --quiet
fps=$((100 / every))
# A third of the size and lossy: small enough for a README; the flat
# colours keep their edges.
ffmpeg -loglevel error -y -framerate "$fps" -pattern_type glob -i "$work/frame-*.png" \
  -vf "scale=iw/3:ih/3:flags=area" -c:v libwebp -lossless 0 -q:v 15 -compression_level 6 -loop 0 "$out"
echo "$out: $(stat -c %s "$out") bytes, $(ls "$work" | wc -l) frames"
