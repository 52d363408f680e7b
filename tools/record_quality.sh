#!/usr/bin/env bash
# How close a recording's frames are to the headless pictures of the same
# frames: records a run with pictures of a few frames at 960x720
# (--snapshot-scale 3), and prints the SSIM (and PSNR) of the video frame each
# picture shows, both in 4:2:0: the picture is converted as the recorder
# converts its frames (tools/picture_to_yuv420.py), the video frame is compared
# as decoded.
#   tools/record_quality.sh [FRAME...]     (default: 300 1200 5000; for a clip, three frames inside it)
# RECORD names the file (its ending picks the form; default show.mp4);
# RECORD_ARGS are more options for the recording run (--record-quality NAME);
# FROM and TO (seconds of the show's clock) record a clip instead, such as
# FROM=20 TO=30 for 10 s of the roll; the frames are the show's, inside the clip.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
# INTRO names another build of the program to measure, for a before-and-after.
intro=$(realpath "${INTRO:-$top/build/intro}")
[ -x "$intro" ] || { echo "record_quality: $intro is missing; run ./build.sh" >&2; exit 1; }
record=${RECORD:-show.mp4}
read -r -a more <<<"${RECORD_ARGS:-}"
frames=("$@")
from=${FROM:-0}
span=()
if [ -n "${FROM:-}${TO:-}" ]; then
  to=${TO:?TO too, with FROM}
  span=(--record-from "$from" --record-to "$to")
  # A quarter, a half and nine tenths of the way in.
  [ ${#frames[@]} -gt 0 ] || read -r -a frames < <(awk -v a="$from" -v b="$to" \
    'BEGIN {for (q = 0; q < 3; ++q) printf "%d ", 1 + int((a + (b - a) * (q == 0 ? 0.25 : q == 1 ? 0.5 : 0.9)) * 70); print ""}')
fi
[ ${#frames[@]} -gt 0 ] || frames=(300 1200 5000)
work=$(mktemp -d "${TMPDIR:-/tmp}/intro-quality-XXXXXX")
trap 'rm -rf "$work"' EXIT
. tools/song_name.sh
song=$(song_name "$(dirname "$intro")")
cp "$(dirname "$intro")/$song" "$work/"
last=0
shots=()
for f in "${frames[@]}"; do
  shots+=(--snapshot "$f=f$f.png")
  [ "$f" -gt "$last" ] && last=$f
done
if [ ${#span[@]} -gt 0 ]; then
  (cd "$work" && "$intro" --timer-seed 3 --snapshot-scale 3 "${shots[@]}" --record "$record" "${span[@]}" "${more[@]}" 2>/dev/null)
else
  (cd "$work" && "$intro" --timer-seed 3 --frames $((last + 5)) --snapshot-scale 3 "${shots[@]}" --record "$record" \
    "${more[@]}" 2>/dev/null)
fi

# The picture as a 4:2:0 frame, exactly as the recorder makes one.
for f in "${frames[@]}"; do
  ffmpeg -nostdin -v error -i "$work/f$f.png" -f rawvideo -pix_fmt rgb24 - |
    python3 tools/picture_to_yuv420.py 960 720 >"$work/f$f.yuv"
done
# Video frames FRAME-3 to FRAME+2 against the 4:2:0 picture of FRAME: "N SSIM PSNR" a line.
compare() {
  local f=$1
  ffmpeg -nostdin -v error -ss "$(awk -v f="$f" -v a="$from" 'BEGIN {printf "%.6f", (f - 3.5) / 70 - a}')" -i "$work/$record" \
    -frames:v 6 -f rawvideo -pix_fmt yuv420p -y "$work/near.yuv"
  ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p -video_size 960x720 -i "$work/near.yuv" \
    -stream_loop 5 -f rawvideo -pix_fmt yuv420p -video_size 960x720 -i "$work/f$f.yuv" -lavfi \
    "[0:v]split[a][c];[1:v]split[b][d];[a][b]ssim=stats_file=$work/ssim.txt;[c][d]psnr=stats_file=$work/psnr.txt" \
    -f null - 2>/dev/null
  paste -d ' ' <(sed -n 's/.*All:\([^ ]*\).*/\1/p' "$work/ssim.txt") <(sed -n 's/.*psnr_avg:\([^ ]*\).*/\1/p' "$work/psnr.txt") |
    awk '{print NR, $1, $2}'
  rm -f "$work/ssim.txt" "$work/psnr.txt" "$work/near.yuv"
}
worst=1
for f in "${frames[@]}"; do
  read -r at best bestp < <(compare "$f" | sort -k2,2gr | head -n 1)
  echo "frame $f: SSIM $best, PSNR $bestp dB (the closest of the six video frames around it)"
  worst=$(awk -v w="$worst" -v s="${best:-0}" 'BEGIN {print (s < w ? s : w)}')
done
echo "lowest SSIM $worst"
if [ ${#span[@]} -gt 0 ]; then
  echo "file: $(stat -c %s "$work/$record") bytes for the clip from $from s to $to s"
else
  echo "file: $(stat -c %s "$work/$record") bytes for $((last + 5)) frames"
fi
