#!/usr/bin/env bash
# The soak runs, on the headless host, unpaced:
#   tools/soak.sh [FRAMES]            one hour of show time (252,000 frames at 70 a
#                                     second), the credit list starting over many times
#   tools/soak.sh closing [SECONDS]   the closing screen for an hour of machine time:
#                                     a key at frame 10, Shift only after SECONDS (3600)
# Built with AddressSanitizer and UndefinedBehaviorSanitizer (SOAK_BUILD=plain:
# the plain build, whose resident memory is the program's own, without the
# sanitizers' shadow and quarantine). Prints the resident memory every 10
# seconds of real time, then the first and last readings and the peak; a
# finding ends the run with a report. The audio is rendered into a WAV file as
# it goes (and, in the closing, the FM registers into a DRO capture), so the FM
# emulation runs too; at the end both must be whole: the headers' counts are
# those of the files.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=show
if [ "${1:-}" = closing ]; then
  mode=closing
  shift
fi
if [ "${SOAK_BUILD:-asan}" = plain ]; then
  dir=build
  ./build.sh >/dev/null
else
  dir=build-asan
  PRESET=asan ./build.sh >/dev/null
fi
cd "$dir"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
rm -f soak.wav soak.dro
if [ "$mode" = closing ]; then
  args=(--headless --key-at 10 --shift-at "${1:-3600}" --wav soak.wav --dro soak.dro)
else
  args=(--headless --frames "${1:-252000}" --wav soak.wav)
fi
echo "intro ${args[*]}  (in $dir)"
start=$(date +%s)
./intro "${args[@]}" >/dev/null 2>soak-stderr.txt &
pid=$!
echo "seconds  resident KiB"
first="" last="" peak="" shown=-10
sleep 1  # the first reading is of the program, not of the shell that starts it
while kill -0 "$pid" 2>/dev/null; do
  status=$(cat "/proc/$pid/status" 2>/dev/null || true)
  rss=$(awk '/^VmRSS/ {print $2}' <<<"$status")
  hwm=$(awk '/^VmHWM/ {print $2}' <<<"$status")
  if [ -n "$rss" ]; then
    elapsed=$(( $(date +%s) - start ))
    [ -z "$first" ] && first=$rss
    last=$rss
    peak=${hwm:-$peak}
    if (( elapsed >= shown + 10 )); then
      printf '%7d  %s\n' "$elapsed" "$rss"
      shown=$elapsed
    fi
  fi
  sleep 1
done
wait "$pid" && code=0 || code=$?
echo "exit code $code after $(( $(date +%s) - start )) s"
echo "resident KiB: first $first, last $last, peak $peak"

# A little-endian field of a file: offset, width in bytes.
field() { od -An -tu"$3" -j"$2" -N"$3" "$1" | tr -d ' '; }
whole=yes
size=$(stat -c %s soak.wav)
samples=$(( $(field soak.wav 40 4) / 2 ))
echo "soak.wav: $samples samples ($(( samples / 49716 )) s), header $( (( samples * 2 == size - 44 )) && echo matches || { whole=no; echo 'does NOT match'; }) the file"
if [ -f soak.dro ]; then
  size=$(stat -c %s soak.dro)
  pairs=$(field soak.dro 12 4)
  codes=$(field soak.dro 25 1)
  echo "soak.dro: $pairs pairs, $(( $(field soak.dro 16 4) / 1000 )) s, header $( (( pairs * 2 == size - 26 - codes )) && echo matches || { whole=no; echo 'does NOT match'; }) the file"
fi
echo "sanitizer findings:"
grep -E "ERROR: (Address|Leak)Sanitizer|runtime error" soak-stderr.txt || echo "none"
rm -f soak.wav soak.dro
[ "$whole" = yes ] || code=1
exit "$code"
