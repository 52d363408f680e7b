#!/usr/bin/env bash
# Builds everything and runs every test: the plain build, then the same suite
# built with AddressSanitizer and UndefinedBehaviorSanitizer, then with
# ThreadSanitizer. `./test.sh --quick` runs the plain build's suite only.
set -euo pipefail
cd "$(dirname "$0")"

# One suite a preset of the build (CMakePresets.json): plain, asan, tsan.
run_suite() {
  local preset=$1
  echo "== tests of the preset $preset"
  PRESET=$preset ./build.sh
  ctest --preset "$preset" -j "$(nproc)"
}

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp

run_suite plain
if [ "${1:-}" != "--quick" ]; then
  run_suite asan
  run_suite tsan
fi
