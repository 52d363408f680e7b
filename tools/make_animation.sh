#!/usr/bin/env bash
# Makes the README's animated picture from a recording: five seconds of the
# credit roll (the title group holding, receding and rushing past), at 320x240.
#   tools/make_animation.sh
set -euo pipefail
cd "$(dirname "$0")/.."
./build.sh >/dev/null
cd build
./intro --record animation.mkv --timer-seed 3 --frames 1100 2>/dev/null
ffmpeg -v error -y -ss 9 -t 5 -i animation.mkv \
  -vf "fps=10,scale=320:240:flags=area,split[a][b];[a]palettegen=max_colors=32[p];[b][p]paletteuse=dither=none" \
  -loop 0 ../docs/pictures/show.gif
echo "wrote docs/pictures/show.gif ($(du -k ../docs/pictures/show.gif | cut -f1) KiB)"
