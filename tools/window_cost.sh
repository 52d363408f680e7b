#!/usr/bin/env bash
# What the window costs against its floors: build/intro and bench's bare_window
# (an SDL2 program that copies a ready picture into its window every frame at
# 70 Hz, set up as our window) in alternating rounds on one virtual display
# (Xvfb, drawn on the processor as on a machine without a graphics card). The
# floors are two: the bare window alone, and the bare window with a sound
# device playing silence through the same driver as ours. Each run's processor
# time, the program's and the X server's together, is taken over a fixed
# stretch of real time; a round's ratios cancel most of the machine's load of
# the moment, which moves absolute figures a lot. Before measuring, each
# window's size as the X server has it (xwininfo) must be the size asked, and
# the window wholly on the screen.
#
#   tools/window_cost.sh [--size WxH | --fullscreen WxH] [--sound] [--pairs N]
#                        [--warmup SECONDS] [--seconds SECONDS]
#
#   --size WxH        all windows resized to WxH (default: as they open, 960x736)
#                     on a screen large enough for them
#   --fullscreen WxH  a screen of WxH and all windows fullscreen on it (only
#                     where something grants fullscreen: the size is checked)
#   --sound           ours plays the tune (SDL's disk driver into /dev/null, which
#                     takes the samples at the real rate); silent otherwise
#   --pairs N         rounds (default 5); each round runs ours and both floors,
#                     starting with a different one in turn
#
# INTRO and BARE name other builds to measure; BEFORE names an earlier build of
# the intro to measure in the same rounds, for a before-and-after in one run.
# Prints each round, then the medians and ranges (least-most) of ours, the
# floors' and the ratios, in ms of processor time a frame of 70 a second.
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
before=${BEFORE:-}
for program in "$intro" "$bare" ${before:+"$before"}; do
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
want=${fullscreen:-${size:-960x736}}
case $want in
  [0-9]*x[0-9]*) ;;
  *) echo "window_cost: $want is not a size WxH" >&2; exit 2 ;;
esac
want_w=${want%x*} want_h=${want#*x}
# A screen larger than the window, so that all of it is drawn and shown.
screen_w=$((want_w > 2560 ? want_w : 2560)) screen_h=$((want_h > 1600 ? want_h : 1600))
[ -n "$fullscreen" ] && screen_w=$want_w screen_h=$want_h
start_virtual_display "${screen_w}x$screen_h"
. tools/song_name.sh
song=$(song_name "$(dirname "$intro")")
cp "$(dirname "$intro")/$song" "$work/"
# A process's processor time in ns, all its threads' together (finer than /proc/PID/stat's clock ticks).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d\n", s}'; }

# The window's size and place as the X server has it: "W H X Y".
shown() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} /^ *Width/ {w = $NF} /^ *Height/ {h = $NF} END {print w, h, x, y}'; }

# One run: "ours", "before", "floor" or "floor+sound"; prints its processor time a frame, in ms.
measure() {
  local args=() title driver=dummy
  [ -n "$fullscreen" ] && args+=(--fullscreen)
  if [ "$1" = ours ] || [ "$1" = before ]; then
    local program=$intro
    [ "$1" = before ] && program=$before
    args+=(--timer-seed 3)
    [ "$sound" = 1 ] && driver=disk
    (cd "$work" && SDL_AUDIODRIVER=$driver SDL_DISKAUDIOFILE=/dev/null exec "$program" "${args[@]}" >/dev/null 2>"$work/stderr") &
    title='^KORVEL'
  else
    [ "$1" = floor+sound ] && args+=(--sound) && driver=disk
    (cd "$work" && SDL_AUDIODRIVER=$driver SDL_DISKAUDIOFILE=/dev/null exec "$bare" "${args[@]}" >/dev/null 2>"$work/stderr") &
    title='^BARE$'
  fi
  pid=$!
  local window
  window=$(timeout 10 xdotool search --sync --onlyvisible --name "$title" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] || { echo "window_cost: no window appeared for $1" >&2; cat "$work/stderr" >&2; exit 1; }
  if [ -n "$size" ]; then
    xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || true
    xdotool windowsize "$window" "$want_w" "$want_h"
  fi
  # The size the screen shows, not the one asked: a resize or a fullscreen takes a moment, or is never granted.
  local w=0 h=0 x=0 y=0 tries
  for tries in $(seq 50); do
    read -r w h x y <<<"$(shown "$window")"
    [ "$w" = "$want_w" ] && [ "$h" = "$want_h" ] && break
    sleep 0.1
  done
  if [ "$w" != "$want_w" ] || [ "$h" != "$want_h" ] || [ "$x" -lt 0 ] || [ "$y" -lt 0 ] ||
     [ $((x + w)) -gt "$screen_w" ] || [ $((y + h)) -gt "$screen_h" ]; then
    echo "window_cost: the $1 window is shown at ${w}x$h+$x+$y, not ${want_w}x$want_h wholly on the screen$([ -n "$fullscreen" ] && echo ' (no window manager granted fullscreen?)')" >&2
    exit 1
  fi
  sleep "$warmup"
  local p0 x0 t0 p1 x1 t1
  p0=$(cpu_ns "$pid") x0=$(cpu_ns "$xvfb_pid") t0=$(date +%s%N)
  sleep "$seconds"
  p1=$(cpu_ns "$pid") x1=$(cpu_ns "$xvfb_pid") t1=$(date +%s%N)
  kill -0 "$pid" 2>/dev/null || { echo "window_cost: $1 ended during the measurement" >&2; exit 1; }
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  awk -v c=$((p1 - p0 + x1 - x0)) -v ns=$((t1 - t0)) 'BEGIN { printf "%.3f\n", c / 1e6 / (ns / 1e9 * 70) }'
}

label="window $want"
[ -n "$fullscreen" ] && label="fullscreen $fullscreen"
echo "window_cost: $label, ours $([ "$sound" = 1 ] && echo with sound || echo silent)"
results=$work/rounds.txt
: >"$results"
runs=(ours floor floor+sound ${before:+before})
for i in $(seq "$pairs"); do
  declare -A took=()
  for j in $(seq 0 $((${#runs[@]} - 1))); do
    run=${runs[$(((i - 1 + j) % ${#runs[@]}))]}
    took[$run]=$(measure "$run")
  done
  echo "${took[ours]} ${took[floor]} ${took[floor+sound]} ${took[before]:-0}" >>"$results"
  awk -v o="${took[ours]}" -v f="${took[floor]}" -v s="${took[floor+sound]}" -v b="${took[before]:-0}" -v i="$i" 'BEGIN {
    printf "round %d: ours %.3f ms/frame, floor %.3f, floor with a silent sound device %.3f; ratios %.3f and %.3f", i, o, f, s, o / f, o / s
    if (b > 0) printf "; before %.3f, ratios %.3f and %.3f", b, b / f, b / s
    printf "\n" }'
  unset took
done
awk -v sound="$sound" -v label="$label" '
  function sort(a, n,   i, j, t) { for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t } }
  function median(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  function say(name, a, n) { sort(a, n); return sprintf("%s%.3f (%.3f-%.3f)", name == "" ? "" : name " ", median(a, n), a[1], a[n]) }
  { o[NR] = $1; f[NR] = $2; s[NR] = $3; rf[NR] = $1 / $2; rs[NR] = $1 / $3; b[NR] = $4; bf[NR] = $4 / $2; bs[NR] = $4 / $3 }
  END {
    n = NR
    printf "%s, ours %s, %d rounds, ms/frame: %s, %s, %s; ratio to the bare window %s; to the bare window with a silent sound device %s\n",
           label, sound ? "with sound" : "silent", n, say("ours", o, n), say("floor", f, n), say("floor with sound", s, n),
           say("", rf, n), say("", rs, n)
    if (b[1] > 0)
      printf "before, the same rounds: %s; ratio to the bare window %s; to the bare window with a silent sound device %s\n",
             say("ms/frame", b, n), say("", bf, n), say("", bs, n)
  }' "$results"
