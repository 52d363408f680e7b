#!/usr/bin/env bash
# Makes the program's icons from the show's own picture: a headless run's
# frame 760 (the first group holding, green tint), the "K" of "KORVEL" found
# in it (tools/icon_letter.py: the first letter of the first line of text,
# its glow kept, the stars and the next letter left out), set in the middle
# of a black square with a margin, so that nothing of it is cut at any size,
# and scaled with ffmpeg to the hicolor sizes and the page's:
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
# At --snapshot-scale 8 the picture is 2560x1920.
(cd "$scratch" && "$OLDPWD/$build/intro" --headless --timer-seed 3 --frames 760 --snapshot-scale 8 \
  --snapshot 760=frame.png >/dev/null)
ffmpeg -loglevel error -y -i "$scratch/frame.png" -f rawvideo -pix_fmt rgb24 "$scratch/frame.rgb"
side=$(python3 tools/icon_letter.py "$scratch/frame.rgb" 2560 1920 "$scratch/letter.rgb")
for size in 48 64 128 192 256 512; do
  ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgb24 -s "${side}x${side}" -i "$scratch/letter.rgb" \
    -vf "scale=$size:$size:flags=lanczos" -frames:v 1 "$out/korvel-$size.png"
  echo "icons: wrote machine/window/desktop/icons/korvel-$size.png"
done
