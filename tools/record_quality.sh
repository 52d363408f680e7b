#!/usr/bin/env bash
# How close a recording's frames are to the headless pictures of the same
# frames: records a short run with pictures of a few frames at 960x720
# (--snapshot-scale 3), decodes the video frames around each with ffmpeg, and
# prints the PSNR in r,g,b of the closest one (the one the picture shows).
#   tools/record_quality.sh [FRAME...]     (default: 300 600 900 1200)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
# INTRO names another build of the program to measure, for a before-and-after.
intro=${INTRO:-$top/build/intro}
[ -x "$intro" ] || { echo "record_quality: $intro is missing; run ./build.sh" >&2; exit 1; }
frames=("$@")
[ ${#frames[@]} -gt 0 ] || frames=(300 600 900 1200)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$(dirname "$intro")/TARVOLE.MIV" "$work/"
last=0
shots=()
for f in "${frames[@]}"; do
  shots+=(--snapshot "$f=f$f.png")
  [ "$f" -gt "$last" ] && last=$f
done
(cd "$work" && "$intro" --timer-seed 3 --frames $((last + 5)) --snapshot-scale 3 "${shots[@]}" --record show.mkv 2>/dev/null)

# PSNR of video frame INDEX (from 0) against a picture, in r,g,b.
psnr() {
  ffmpeg -v error -i "$work/show.mkv" -i "$2" -lavfi \
    "[0:v]select=eq(n\,$1),format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr=stats_file=-" -frames:v 1 -f null - 2>/dev/null |
    sed -n 's/.*psnr_avg:\([^ ]*\).*/\1/p' | head -n 1
}
total=0
for f in "${frames[@]}"; do
  best="" at=0
  for i in $(seq $((f - 3)) $((f + 2))); do
    p=$(psnr "$i" "$work/f$f.png")
    [ -n "$p" ] || continue
    if [ "$p" = inf ] || { [ "$best" != inf ] && awk -v a="$p" -v b="${best:--1}" 'BEGIN {exit !(a > b)}'; }; then best=$p at=$i; fi
  done
  echo "frame $f: video frame $at, PSNR $best dB"
  total=$(awk -v t="$total" -v p="$best" 'BEGIN {print t + p}')
done
awk -v t="$total" -v n=${#frames[@]} 'BEGIN {printf "mean PSNR %.2f dB\n", t / n}'
echo "file: $(stat -c %s "$work/show.mkv") bytes for $((last + 5)) frames"
