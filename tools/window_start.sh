#!/usr/bin/env bash
# How quickly the window shows the show, and the memory it takes: the time from
# starting build/intro to the window showing frame 1, and the program's peak
# resident memory (VmHWM) two seconds in, on a virtual display of its own.
# The moment frame 1 is shown is seen from outside as the window's picture of
# it (--snapshot 1=) appearing; writing that PNG takes time of its own, which
# is measured the same way headless (a run of one frame with and without the
# picture) and taken off.
#   tools/window_start.sh [RUNS]      (default 5; prints each run and the median)
# The sound is left to SDL's own choice, as for anyone starting the program;
# set SDL_AUDIODRIVER to choose one.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
. tools/virtual_display.sh
runs=${1:-5}
# INTRO names another build of the program to measure, for a before-and-after.
intro=${INTRO:-$top/build/intro}
[ -x "$intro" ] || { echo "window_start: $intro is missing; run ./build.sh" >&2; exit 1; }
work=$(mktemp -d)
cleanup() {
  local code=$?
  stop_virtual_display
  rm -rf "$work"
  exit "$code"
}
trap cleanup EXIT
start_virtual_display 1280x1024
. tools/song_name.sh
song=$(song_name "$(dirname "$intro")")
cp "$(dirname "$intro")/$song" "$work/"

times=() peaks=()
for run in $(seq "$runs"); do
  rm -f "$work/first.png"
  start=$(date +%s%N)
  (cd "$work" && exec "$intro" --frames 140 --snapshot 1=first.png >/dev/null 2>"$work/stderr") &
  pid=$!
  while [ ! -e "$work/first.png" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "window_start: the program ended first" >&2; cat "$work/stderr" >&2; exit 1; }
    sleep 0.001
  done
  shown=$(date +%s%N)
  sleep 1.5
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  wait "$pid"
  ms=$(((shown - start) / 1000000))
  echo "run $run: first frame after $ms ms, peak RSS $((peak / 1024)) MB"
  times+=("$ms") peaks+=("$peak")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# The picture's own cost: a headless run of one frame with it, less one without.
png=()
for run in $(seq "$runs"); do
  a=$(date +%s%N)
  (cd "$work" && "$intro" --headless --frames 1 >/dev/null 2>&1)
  b=$(date +%s%N)
  (cd "$work" && "$intro" --headless --frames 1 --snapshot-scale 3 --snapshot 1=headless.png >/dev/null 2>&1)
  c=$(date +%s%N)
  png+=($(((c - b - (b - a)) / 1000000)))
done
shown=$(median "${times[@]}") picture=$(median "${png[@]}")
echo "median: picture of frame 1 written after $shown ms, of which writing it $picture ms:" \
  "first frame after $((shown - picture)) ms; peak RSS $(($(median "${peaks[@]}") / 1024)) MB"
