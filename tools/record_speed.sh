#!/usr/bin/env bash
# What a recording of the whole show costs: `intro --record show.mp4` in a
# scratch folder, timed on the wall clock, with the peak resident memory of the
# program and of ffmpeg each, and their processor time.
#   tools/record_speed.sh [ARGS...]     (ARGS go to intro before --record; default none: the whole show)
# ffmpeg is measured through a wrapper of the same name first on the PATH that
# runs the real one under /usr/bin/time; the program's peak is its VmHWM, read
# every 0.2 s while it runs.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
# INTRO names another build of the program to measure, for a before-and-after.
intro=${INTRO:-$top/build/intro}
[ -x "$intro" ] || { echo "record_speed: $intro is missing; run ./build.sh" >&2; exit 1; }
real_ffmpeg=$(command -v ffmpeg) || { echo "record_speed: ffmpeg is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/ffmpeg" <<EOF
#!/bin/sh
exec /usr/bin/time -f '%M %U %S' -o '$work/ffmpeg.time' '$real_ffmpeg' "\$@"
EOF
chmod +x "$work/bin/ffmpeg"
cp "$(dirname "$intro")/TARVOLE.MIV" "$work/"

start=$(date +%s%N)
(cd "$work" && PATH="$work/bin:$PATH" exec /usr/bin/time -f '%U %S' -o "$work/intro.time" "$intro" "$@" --record show.mp4 \
  >/dev/null 2>"$work/stderr") &
runner=$!
peak=0
while kill -0 "$runner" 2>/dev/null; do
  pid=$(pgrep -P "$runner" -x intro || true)
  if [ -n "$pid" ]; then
    hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
  fi
  sleep 0.2
done
code=0
wait "$runner" || code=$?
end=$(date +%s%N)
[ "$code" = 0 ] || { echo "record_speed: intro ended with code $code" >&2; cat "$work/stderr" >&2; exit 1; }
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/show.mp4")
size=$(stat -c %s "$work/show.mp4")
read -r fm fu fs <"$work/ffmpeg.time"
# The program's own time: its rusage holds ffmpeg's too, which it waited for.
read -r iu is <"$work/intro.time"
awk -v ns=$((end - start)) -v d="$duration" -v ip="$peak" -v fm="$fm" -v fu="$fu" -v fs="$fs" -v iu="$iu" -v is="$is" -v size="$size" 'BEGIN {
  s = ns / 1e9
  printf "recorded %.1f s of video in %.1f s: %.2fx real time; %.1f MB\n", d, s, d / s, size / 1e6
  printf "peak RSS: intro %.0f MB, ffmpeg %.0f MB\n", ip / 1024, fm / 1024
  printf "processor time: intro %.1f s, ffmpeg %.1f s (user + system)\n", iu + is - fu - fs, fu + fs
}'
