#!/usr/bin/env bash
# Builds the intro and plays it. Any arguments go to the program, host options first.
set -euo pipefail
cd "$(dirname "$0")"
./build.sh
cd build
if [ $# -eq 0 ]; then
  # Headless: a fixed stretch of the show, and a picture of its last frame.
  exec ./intro --headless --frames 700 --snapshot-scale 3 --snapshot last=last-frame.png
fi
exec ./intro "$@"
