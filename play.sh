#!/usr/bin/env bash
# Builds the intro and its song (nothing else: no tests, no benchmarks) and
# plays it in a window. Any arguments go to the program, host options first
# (see build/intro --help).
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
build_dir=${BUILD_DIR:-build}
cmake --preset plain -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target intro song_file
cd "$build_dir"
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play: no display here; running headless and writing a picture of the last frame" >&2
  exec ./intro --headless --frames 700 --snapshot-scale 3 --snapshot last=last-frame.png
fi
exec ./intro "$@"
