#!/usr/bin/env bash
# Runs a command with the suite's wine prefix (tests/wine/windows_build.sh),
# or skips (77) with the reason the Windows build gave.
#   tests/wine/under_wine.sh BUILD COMMAND...
set -u
out=$1/windows
shift
if [ ! -f "$out/ready" ]; then
  echo "windows: skipped: $(cat "$out/skipped" 2>/dev/null || echo "the Windows build did not run (the test windows_build)")"
  exit 77
fi
export WINEPREFIX=$out/wine WINEDEBUG=-all
exec "$@"
