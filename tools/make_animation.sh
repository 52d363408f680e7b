#!/usr/bin/env bash
# Makes the README's animated picture with the program's own recording: the
# first five seconds of the show (the title arriving through the star field) as
# a GIF in the show's own colours, at the small level's frame rate, which keeps
# the file small.
#   tools/make_animation.sh
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
./build.sh >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/intro-animation-XXXXXX")
trap 'rm -rf "$work"' EXIT
. tools/song_name.sh
song=$(song_name build)
cp "build/$song" "$work/"
(cd "$work" && "$top/build/intro" --timer-seed 3 --frames 350 --record show.gif --record-quality small)
mv "$work/show.gif" docs/pictures/show.gif
echo "wrote docs/pictures/show.gif ($(du -k docs/pictures/show.gif | cut -f1) KiB)"
