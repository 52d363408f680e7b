#!/usr/bin/env bash
# Builds the intro and plays it in a window. Any arguments go to the program,
# host options first (see build/intro --help).
set -euo pipefail
cd "$(dirname "$0")"
./build.sh
cd build
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play: no display here; running headless and writing a picture of the last frame" >&2
  exec ./intro --headless --frames 700 --snapshot-scale 3 --snapshot last=last-frame.png
fi
exec ./intro "$@"
