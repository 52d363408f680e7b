#!/usr/bin/env bash
# The soak run: one hour of show time (252,000 frames at 70 a second, the list
# starting over many times) on the headless host, unpaced, built with
# AddressSanitizer and UndefinedBehaviorSanitizer. Prints the resident memory
# every 10 seconds of real time; a finding ends the run with a report. The
# audio is rendered into a WAV file as it goes, so the FM emulation runs too.
#   tools/soak.sh [FRAMES]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-252000}
BUILD_DIR=build-asan CMAKE_ARGS=-DINTRO_SANITIZE=address,undefined ./build.sh >/dev/null
cd build-asan
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
start=$(date +%s)
./intro --headless --frames "$frames" --wav soak.wav 2>soak-stderr.txt &
pid=$!
echo "seconds  resident KiB"
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$rss" ] && printf '%7d  %s\n' "$(( $(date +%s) - start ))" "$rss"
  sleep 10
done
wait "$pid" && code=0 || code=$?
echo "exit code $code after $(( $(date +%s) - start )) s; sanitizer findings:"
grep -E "ERROR: (Address|Leak)Sanitizer|runtime error" soak-stderr.txt || echo "none"
rm -f soak.wav
exit "$code"
