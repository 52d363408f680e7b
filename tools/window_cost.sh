#!/usr/bin/env bash
# What the window costs against its floor: build/intro and bench's bare_window
# (an SDL2 program that only shows a ready picture at 70 Hz, set up as our
# window) in alternating paired runs on one virtual display (Xvfb, drawn on the
# processor as on a machine without a graphics card). Each run's processor
# time, the program's and the X server's together, is taken over a fixed
# stretch of real time; the pair's ratio cancels most of the machine's load of
# the moment, which moves absolute figures a lot.
#
#   tools/window_cost.sh [--size WxH | --fullscreen WxH] [--sound] [--pairs N]
#                        [--warmup SECONDS] [--seconds SECONDS]
#
#   --size WxH        both windows resized to WxH (default: as they open, 960x736)
#   --fullscreen WxH  a screen of WxH and both windows fullscreen on it
#   --sound           a sound device for both (SDL's disk driver into /dev/null,
#                     which takes the samples at the real rate); silent otherwise
#   --pairs N         pairs of runs (default 5); odd pairs run ours first, even the floor
#
# INTRO and BARE name other builds to measure (for a before-and-after). Prints
# each pair, then the medians and ranges (least-most) of ours, the floor's and
# the ratio, in ms of processor time a frame of 70 a second.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
. tools/virtual_display.sh
size="" fullscreen="" sound=0 pairs=5 warmup=2 seconds=5
while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --fullscreen) fullscreen=$2; shift 2 ;;
    --sound) sound=1; shift ;;
    --pairs) pairs=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "window_cost: unknown argument $1" >&2; exit 2 ;;
  esac
done
intro=${INTRO:-$top/build/intro}
bare=${BARE:-$top/build/bare_window}
for program in "$intro" "$bare"; do
  [ -x "$program" ] || { echo "window_cost: $program is missing; run ./build.sh" >&2; exit 1; }
done

work=$(mktemp -d)
pid=""
cleanup() {
  local code=$?
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  stop_virtual_display
  rm -rf "$work"
  exit "$code"
}
trap cleanup EXIT
start_virtual_display "${fullscreen:-2560x1600}"
cp "$(dirname "$intro")/TARVOLE.MIV" "$work/"
if [ "$sound" = 1 ]; then
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
else
  export SDL_AUDIODRIVER=dummy
fi
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

# One run: "ours" or "floor"; prints its processor time a frame, in ms.
measure() {
  local args=() title
  if [ "$1" = ours ]; then
    args=(--timer-seed 3)
    [ -n "$fullscreen" ] && args+=(--fullscreen)
    (cd "$work" && exec "$intro" "${args[@]}" >/dev/null 2>"$work/stderr") &
    title='^KORVEL'
  else
    [ -n "$fullscreen" ] && args+=(--fullscreen)
    [ "$sound" = 1 ] && args+=(--sound)
    (cd "$work" && exec "$bare" "${args[@]}" >/dev/null 2>"$work/stderr") &
    title='^BARE$'
  fi
  pid=$!
  local window
  window=$(timeout 10 xdotool search --sync --onlyvisible --name "$title" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] || { echo "window_cost: no window appeared for $1" >&2; cat "$work/stderr" >&2; exit 1; }
  [ -n "$size" ] && xdotool windowsize "$window" "${size%x*}" "${size#*x}"
  sleep "$warmup"
  local p0 x0 t0 p1 x1 t1
  p0=$(ticks "$pid") x0=$(ticks "$xvfb_pid") t0=$(date +%s%N)
  sleep "$seconds"
  p1=$(ticks "$pid") x1=$(ticks "$xvfb_pid") t1=$(date +%s%N)
  kill -0 "$pid" 2>/dev/null || { echo "window_cost: $1 ended during the measurement" >&2; exit 1; }
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  awk -v c=$((p1 - p0 + x1 - x0)) -v ns=$((t1 - t0)) -v hz="$hz" 'BEGIN { printf "%.3f\n", c * 1000 / hz / (ns / 1e9 * 70) }'
}

label="window ${size:-960x736}"
[ -n "$fullscreen" ] && label="fullscreen $fullscreen"
echo "window_cost: $label, $([ "$sound" = 1 ] && echo sound || echo silent)"
results=$work/pairs.txt
: >"$results"
for i in $(seq "$pairs"); do
  if [ $((i % 2)) = 1 ]; then ours=$(measure ours); floor=$(measure floor)
  else floor=$(measure floor); ours=$(measure ours); fi
  echo "$ours $floor" >>"$results"
  awk -v o="$ours" -v f="$floor" -v i="$i" 'BEGIN { printf "pair %d: ours %.3f ms/frame, floor %.3f ms/frame, ratio %.3f\n", i, o, f, o / f }'
done
awk -v sound="$sound" -v label="$label" '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { o[NR] = $1; f[NR] = $2; r[NR] = $1 / $2 }
  END {
    n = NR
    mo = median(o, n); lo = o[1]; ho = o[n]
    mf = median(f, n); lf = f[1]; hf = f[n]
    mr = median(r, n); lr = r[1]; hr = r[n]
    printf "%s, %s, %d pairs: ours %.3f ms/frame (%.3f-%.3f), floor %.3f (%.3f-%.3f), ratio %.3f (%.3f-%.3f)\n",
           label, sound ? "sound" : "silent", n, mo, lo, ho, mf, lf, hf, mr, lr, hr
  }' "$results"
