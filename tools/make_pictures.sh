#!/usr/bin/env bash
# Builds the intro and makes the README's pictures from a headless run:
# a line zooming in, the first group holding and the group rushing past,
# 640x480 each, written to docs/pictures/.
set -euo pipefail
cd "$(dirname "$0")/.."
./build.sh
out="$PWD/docs/pictures"
mkdir -p "$out"
cd "${BUILD_DIR:-build}"
# Timer seed 3 gives the green tint. Frames: "presents" at depth 32 under
# "KORVEL"; the first group holding at depth 15; its rush at depth 10.
./intro --headless --timer-seed 3 --frames 886 --snapshot-scale 2 \
  --snapshot 455="$out/zoom.png" \
  --snapshot 760="$out/hold.png" \
  --snapshot 886="$out/rush.png"
