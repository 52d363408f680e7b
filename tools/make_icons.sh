#!/usr/bin/env bash
# Makes the program's icons from the show's own picture: a headless run's
# frame 760 (the first group holding, green tint), the "K" of "KORVEL" cut
# out square and scaled with ffmpeg to the hicolor sizes, written to
# machine/window/desktop/icons/korvel-SIZE.png. The committed icons are these.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
tools/setup.sh
cmake --preset plain -B "$build" >/dev/null
cmake --build "$build" --target intro song_file
out="$PWD/machine/window/desktop/icons"
mkdir -p "$out"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/intro-icons.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
. tools/song_name.sh
song=$(song_name "$build")
cp "$build/$song" "$scratch/"
# At --snapshot-scale 8 (2560x1920) the K stands in columns 466-676, rows 306-606.
(cd "$scratch" && "$OLDPWD/$build/intro" --headless --timer-seed 3 --frames 760 --snapshot-scale 8 \
  --snapshot 760=frame.png >/dev/null)
for size in 48 64 128 256; do
  ffmpeg -loglevel error -y -i "$scratch/frame.png" \
    -vf "crop=340:340:401:286,scale=$size:$size:flags=lanczos" -frames:v 1 "$out/korvel-$size.png"
  echo "icons: wrote machine/window/desktop/icons/korvel-$size.png"
done
