#!/usr/bin/env bash
# Runs a fixed set of scripted runs of the programs and compares what they
# write, byte for byte, with the same runs of an earlier revision: the trace,
# the WAV, the DRO, the text memory, the pictures, standard output and the
# exit code, in the credit roll and in the closing, for both programs.
#   tools/same_runs.sh REVISION
# The earlier revision is built once into .same-runs/<revision>/ and kept there;
# the runs of both go to a scratch folder, removed when they are the same and
# kept (its name printed) when they differ.
#   tools/same_runs.sh --windows [NATIVE_BUILD WINDOWS_BUILD]
# compares the native build's runs with the Windows build's under wine instead
# (build/ and build-windows/objects/ unless named; both built beforehand).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
. tools/song_name.sh
if [ $# -ne 1 ] && [ "${1:-}" != --windows ]; then
  echo "usage: tools/same_runs.sh REVISION   (the revision to compare with, such as a commit hash)" >&2
  exit 2
fi
windows=""
if [ "$1" = --windows ]; then
  native_build=$(cd "${2:-build}" && pwd)
  windows=$(cd "${3:-build-windows/objects}" && pwd)
else
base=$(git rev-parse --verify --quiet "$1^{commit}") || { echo "same-runs: $1 is not a revision here" >&2; exit 2; }
cache="$top/.same-runs"
mkdir -p "$cache"

./build.sh >/dev/null
fi
if [ -z "$windows" ] && [ ! -x "$cache/$base/build/intro" ]; then
  echo "same-runs: building $base once into .same-runs/$base" >&2
  rm -rf "$cache/$base"
  # A folder removed by hand stays registered as a worktree until pruned.
  git worktree prune
  git worktree add --detach "$cache/$base" "$base" >/dev/null
  (cd "$cache/$base" && ./build.sh >/dev/null)
fi

# One run: NAME PROGRAM ARGS... in a folder of its own with the song file.
run_one() {
  local bin=$1 out=$2 name=$3 program=$4
  shift 4
  local dir="$out/$name" song
  mkdir -p "$dir"
  song=$(song_name "${song_build:-$bin}") || exit 1
  cp "${song_build:-$bin}/$song" "$dir/"
  local code=0
  if [ "$bin" = "$windows" ]; then
    # The Windows programs under wine (their DLLs are beside them).
    case $program in intro) program=korvel.exe ;; intro_gated) program=korvel-gated.exe ;; esac
    (cd "$dir" && WINEDEBUG=-all wine "$bin/$program" "$@" >stdout.txt 2>/dev/null) || code=$?
  else
    (cd "$dir" && "$bin/$program" "$@" >stdout.txt 2>/dev/null) || code=$?
  fi
  echo "$code" >"$dir/exit-code"
  rm -f "$dir/$song"
}

run_set() {
  local bin=$1 out=$2
  rm -rf "$out"
  mkdir -p "$out"
  local all=(--trace trace.txt --wav audio.wav --dro fm.dro)
  run_one "$bin" "$out" roll intro --headless --timer-seed 3 --frames 900 "${all[@]}" \
    --snapshot 300=f300.png --snapshot last=last.png --snapshot-scale 2
  run_one "$bin" "$out" roll-small intro --headless --timer-seed 40000 --frames 500 --fps 35 "${all[@]}" \
    --snapshot 250=f250.png
  run_one "$bin" "$out" closing intro --headless --timer-seed 9 --key-at 120 --shift-at 22 "${all[@]}" \
    --text-memory text.bin --snapshot last=last.png --snapshot-scale 3
  run_one "$bin" "$out" closing-keys intro --headless --timer-seed 77 --key-at 50 --locks-on num,caps \
    --key-at-time 3 --right-shift-at 24 --shift-release-at 24.5 --shift-at 26 "${all[@]}" --text-memory text.bin \
    --snapshot last=last.png
  run_one "$bin" "$out" closing-frames intro --headless --timer-seed 5 --key-at 10 --frames 1500 "${all[@]}" \
    --text-memory text.bin --snapshot last=last.png
  run_one "$bin" "$out" gated-one intro_gated --headless --timer-seed 11 --key-at 30 --shift-at 21 "${all[@]}" \
    --text-memory text.bin -- word
  run_one "$bin" "$out" gated-none intro_gated --headless "${all[@]}"
  run_one "$bin" "$out" gated-two intro_gated --headless "${all[@]}" a b
  run_one "$bin" "$out" memory intro --headless --memory-kb 60 "${all[@]}"
  run_one "$bin" "$out" ken intro --headless --timer-seed 1 --frames 400 --fm-core ken --fm-waveforms "${all[@]}"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/same-runs-XXXXXX")
if [ -n "$windows" ]; then
  base="the native build"
  run_set "$native_build" "$work/base"
  song_build=$native_build run_set "$windows" "$work/now"
  than="the native build's"
else
  run_set "$cache/$base/build" "$work/base"
  run_set "$top/build" "$work/now"
  than="at ${base:0:12}"
fi
if diff -r "$work/base" "$work/now" >"$work/diff.txt"; then
  echo "same-runs: every output is the same as $than"
  rm -rf "$work"
else
  echo "same-runs: outputs differ from $than (the runs are in $work):" >&2
  head -n 20 "$work/diff.txt" >&2
  exit 1
fi
