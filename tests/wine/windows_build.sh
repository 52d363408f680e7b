#!/usr/bin/env bash
# The suite's Windows build: tools/build_windows.sh into BUILD/windows (the
# libraries from their cache), and a wine prefix of the suite's own,
# BUILD/windows/wine, made ready once. Skipped (77) with the reason where the
# compilers or wine cannot be had; the Windows tests then skip too, reading
# the reason from BUILD/windows/skipped.
#   tests/wine/windows_build.sh BUILD SOURCE
set -uo pipefail
build=$1 source=$2
out=$build/windows
mkdir -p "$out"
rm -f "$out/ready" "$out/skipped"
skip() {
  echo "windows: skipped: $*" | tee "$out/skipped"
  exit 77
}
"$source/tools/setup.sh" --windows >"$out/setup.log" 2>&1 ||
  skip "the cross compilers or wine cannot be installed (tools/setup.sh --windows: $(tail -n 1 "$out/setup.log"))"
command -v wine >/dev/null || skip "wine is not installed"
if ! WINDOWS_OUT_DIR=$out NATIVE_BUILD_DIR=$build "$source/tools/build_windows.sh" >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log"
  exit 1
fi
export WINEPREFIX=$out/wine WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >"$out/wineboot.log" 2>&1 || skip "wine cannot make its prefix ($(tail -n 1 "$out/wineboot.log"))"
fi
# Started once it is ready: a session of wine's server serves the tests while they run.
wine "$out/objects/korvel.exe" --version >"$out/version.txt" 2>&1 || skip "wine cannot run the programs ($(tail -n 1 "$out/version.txt"))"
touch "$out/ready"
echo "windows: built in $out: $(ls "$out"/*.zip)"
