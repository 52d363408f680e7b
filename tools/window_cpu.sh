#!/usr/bin/env bash
# What the window costs: the processor time of build/intro and of the X server
# that shows it, over a stretch of the show in a window on a virtual display of
# its own (Xvfb, drawn on the processor as on a machine without a graphics card).
#
#   tools/window_cpu.sh [--size WxH | --fullscreen WxH] [--sound] [--closing | --ended]
#                       [--warmup SECONDS] [--seconds SECONDS]
#
#   --size WxH        resize the window to WxH (default: as it opens, 960x736)
#   --fullscreen WxH  a screen of WxH and the window fullscreen on it
#   --sound           a sound device that renders the tune (SDL's disk driver into
#                     /dev/null, which takes the samples at the real rate); silent otherwise
#   --closing         measure the closing text screen (a key at frame 1 ends the roll)
#   --ended           measure the last screen after the show has ended, waiting for a key
#
# Prints the program's and the server's processor time (user + system) a frame
# of 70 a second, their sum, and the share of one core, after --warmup seconds
# (default 3) for --seconds (default 10). Reads /proc/PID/stat; clock ticks of
# 10 ms make the figures good to about 1% of a core over 10 s.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
. tools/virtual_display.sh
size="" fullscreen="" sound=0 phase=roll warmup=3 seconds=10
while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --fullscreen) fullscreen=$2; shift 2 ;;
    --sound) sound=1; shift ;;
    --closing) phase=closing; shift ;;
    --ended) phase=ended; shift ;;
    --warmup) warmup=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "window_cpu: unknown argument $1" >&2; exit 2 ;;
  esac
done
# INTRO names another build of the program to measure, for a before-and-after.
intro=${INTRO:-$top/build/intro}
[ -x "$intro" ] || { echo "window_cpu: $intro is missing; run ./build.sh" >&2; exit 1; }

screen=${fullscreen:-2560x1600}
work=$(mktemp -d)
intro_pid=""
cleanup() {
  local code=$?
  if [ -n "$intro_pid" ]; then kill "$intro_pid" 2>/dev/null || true; wait "$intro_pid" 2>/dev/null || true; fi
  stop_virtual_display
  rm -rf "$work"
  exit "$code"
}
trap cleanup EXIT
start_virtual_display "$screen"

. tools/song_name.sh
song=$(song_name "$(dirname "$intro")")
cp "$(dirname "$intro")/$song" "$work/"
args=(--timer-seed 3)
[ -n "$fullscreen" ] && args+=(--fullscreen)
case $phase in
  closing) args+=(--key-at 1) ;;
  ended) args+=(--key-at 1 --shift-at 1) ;;
esac
if [ "$sound" = 1 ]; then
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
else
  export SDL_AUDIODRIVER=dummy
fi
(cd "$work" && exec "$intro" "${args[@]}" >/dev/null 2>"$work/stderr") &
intro_pid=$!

window=$(timeout 10 xdotool search --sync --onlyvisible --name '^KORVEL' 2>/dev/null | head -n 1 || true)
[ -n "$window" ] || { echo "window_cpu: no window appeared" >&2; cat "$work/stderr" >&2; exit 1; }
[ -n "$size" ] && xdotool windowsize "$window" "${size%x*}" "${size#*x}"

# The closing starts after the pass of the list that the key ends (about 55 frames).
[ "$phase" != roll ] && warmup=$((warmup + 2))
sleep "$warmup"
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
p0=$(ticks "$intro_pid") x0=$(ticks "$xvfb_pid") t0=$(date +%s%N)
sleep "$seconds"
p1=$(ticks "$intro_pid") x1=$(ticks "$xvfb_pid") t1=$(date +%s%N)
kill -0 "$intro_pid" 2>/dev/null || { echo "window_cpu: the program ended during the measurement" >&2; exit 1; }
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
hz=$(getconf CLK_TCK)
awk -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v ns=$((t1 - t0)) -v hz="$hz" -v g="$geometry" -v phase="$phase" -v sound="$sound" 'BEGIN {
  s = ns / 1e9; frames = s * 70
  pm = p * 1000 / hz / frames; xm = x * 1000 / hz / frames
  printf "window %s, %s, %s: program %.2f ms/frame, X server %.2f ms/frame, together %.2f ms/frame = %.1f%% of a core\n",
         g, phase, sound ? "sound" : "silent", pm, xm, pm + xm, (p + x) * 100 / hz / s
}'
