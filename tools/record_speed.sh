#!/usr/bin/env bash
# What a recording of the whole show costs, side by side, for every form:
# `intro --record show.EXT` of an earlier build (BEFORE, today's settings) and
# of this build at each --record-quality level, in scratch folders one after the other, each
# timed on the wall clock, with the file's size, the peak resident memory of
# the program and of ffmpeg, their processor time, and the machine's load
# average when it started (the wall clock means little on a busy machine).
#   tools/record_speed.sh [ARGS...]     (ARGS go to intro before --record; default none: the whole show;
#                                        --record-from 20 --record-to 30 for a 10 s clip of the roll)
#   BEFORE=path/to/intro   the earlier build (default: tools/same_runs.sh's build of its base revision, if there; BEFORE=none for none)
#   LEVELS="share small"   the levels of this build to measure (default: all four)
#   FILES="show.webm"      the forms (default: show.mp4 show.webm show.gif; .mkv is .mp4's codecs)
#   CORES=0-3              the processors intro and ffmpeg may use (taskset), for a figure on that many
# An earlier build's ffmpeg is measured through a wrapper of the same name first
# on the PATH that runs the real one under /usr/bin/time (the encoder and the
# pass that adds the subtitle track: their peak, their processor time
# together); this build encodes in the program and starts none. The program's
# peak is its VmHWM, read every 0.2 s while it runs.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
. tools/song_name.sh
intro=${INTRO:-$top/build/intro}
[ -x "$intro" ] || { echo "record_speed: $intro is missing; run ./build.sh" >&2; exit 1; }
before=${BEFORE:-}
if [ -z "$before" ]; then
  for candidate in "$top"/.same-runs/*/build/intro; do [ -x "$candidate" ] && before=$candidate; done
fi
[ "$before" = none ] && before=
read -r -a levels <<<"${LEVELS:-share small high chat}"
read -r -a files <<<"${FILES:-show.mp4 show.webm show.gif}"
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")
real_ffmpeg=$(command -v ffmpeg) || { echo "record_speed: ffmpeg is not installed" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/intro-speed-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/ffmpeg" <<EOF
#!/bin/sh
exec /usr/bin/time -a -f '%M %U %S' -o '$work/ffmpeg.time' '$real_ffmpeg' "\$@"
EOF
chmod +x "$work/bin/ffmpeg"

# One row: NAME PROGRAM [OPTIONS...]
measure() {
  local name=$1 program=$2
  shift 2
  local dir="$work/$name" song
  mkdir -p "$dir"
  song=$(song_name "$(dirname "$program")") || exit 1
  cp "$(dirname "$program")/$song" "$dir/"
  local load
  load=$(cut -d ' ' -f 1 /proc/loadavg)
  rm -f "$work/ffmpeg.time"
  local start end
  start=$(date +%s%N)
  (cd "$dir" && PATH="$work/bin:$PATH" exec "${pin[@]}" /usr/bin/time -f '%U %S' -o "$dir/intro.time" "$program" "${args[@]}" \
    --record "$file" "$@" >/dev/null 2>"$dir/stderr") &
  local runner=$! peak=0 pid hwm
  while kill -0 "$runner" 2>/dev/null; do
    pid=$(pgrep -P "$runner" -x intro || true)
    if [ -n "$pid" ]; then
      hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
      [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    fi
    sleep 0.2
  done
  local code=0
  wait "$runner" || code=$?
  end=$(date +%s%N)
  [ "$code" = 0 ] || { echo "record_speed: $name: intro ended with code $code" >&2; cat "$dir/stderr" >&2; return 1; }
  local duration size fm fu fs iu is
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$dir/$file")
  # A GIF's length as ffprobe reads it is its delays'; the show's own is the end line's.
  size=$(stat -c %s "$dir/$file")
  # A build that encodes in the program starts no ffmpeg: its columns are 0, the program's own hold all.
  fm=0 fu=0 fs=0
  [ -f "$work/ffmpeg.time" ] &&
    read -r fm fu fs < <(awk '$1 ~ /^[0-9]+$/ {m = $1 > m ? $1 : m; u += $2; s += $3} END {print m, u, s}' "$work/ffmpeg.time")
  # The program's own time: its rusage holds ffmpeg's too, which it waited for.
  read -r iu is <"$dir/intro.time"
  awk -v name="$name" -v ns=$((end - start)) -v d="$duration" -v ip="$peak" -v fm="$fm" -v fu="$fu" -v fs="$fs" \
    -v iu="$iu" -v is="$is" -v size="$size" -v load="$load" 'BEGIN {
    s = ns / 1e9
    printf "%-14s %6.1f s %6.1f s %6.2fx %8.1f MB %6.0f MB %6.0f MB %7.1f s %7.1f s %6s\n", name, d, s, d / s, size / 1e6,
      ip / 1024, fm / 1024, iu + is - fu - fs, fu + fs, load
  }'
  rm -rf "$dir"
}

args=("$@")
printf "%-14s %8s %8s %7s %11s %9s %9s %9s %9s %6s\n" "" video wall speed size "intro RSS" "ffmpeg RSS" "intro CPU" "ffmpeg CPU" load
[ -n "$before" ] || echo "record_speed: no earlier build (BEFORE, or tools/same_runs.sh's) to set beside this one" >&2
for file in "${files[@]}"; do
  [ -n "$before" ] && measure "${file##*.} before" "$before"
  for level in "${levels[@]}"; do
    # A GIF's levels differ only in their rate: share and high are one.
    [ "${file##*.}" = gif ] && [ "$level" = high ] && continue
    measure "${file##*.} $level" "$intro" --record-quality "$level"
  done
done
