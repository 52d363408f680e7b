#!/usr/bin/env bash
# Sets up and builds the programs, the tools and the tests, through the
# build's presets (CMakePresets.json; `cmake --list-presets` lists them).
usage() {
  cat <<'USAGE'
usage: ./build.sh [--web] [--windows] [--package] [--help]
Installs what is missing (tools/setup.sh), then builds:
  (no flag)   the programs, the tools and every test in build/ (preset "plain")
  --web       the page in build-web/: korvel.html and korvel-web.zip (tools/build_web.sh)
  --windows   the Windows zip build-windows/korvel-VERSION-windows-x64.zip and its
              installer korvel-VERSION-setup.exe (tools/build_windows.sh)
  --package   the Debian package build/korvel_VERSION_amd64.deb, only what it holds (tools/make_package.sh)
  --help      this text
Several flags build each. The page and the Windows build take the song compiler
and the font converter from the native build, which they build first.
BUILD_DIR names the native build's folder (build/); PRESET its preset (plain,
asan, tsan).
USAGE
}
set -euo pipefail
cd "$(dirname "$0")"
web=0
package=0
windows=0
for arg in "$@"; do
  case $arg in
    --web) web=1 ;;
    --package) package=1 ;;
    --windows) windows=1 ;;
    --help|-h) usage; exit 0 ;;
    *) echo "build.sh: no such flag: $arg" >&2; usage >&2; exit 2 ;;
  esac
done
tools/setup.sh
preset=${PRESET:-plain}
if [ "$preset" = plain ]; then build_dir=${BUILD_DIR:-build}; else build_dir=${BUILD_DIR:-build-$preset}; fi
cmake --preset "$preset" -B "$build_dir" >/dev/null
native=$(cd "$build_dir" && pwd)
if [ $((web + package + windows)) -eq 0 ]; then
  cmake --build "$native"
fi
if [ $web -eq 1 ] || [ $windows -eq 1 ]; then
  # The tools the other systems' builds run.
  cmake --build "$native" --target song_compiler font_table
fi
if [ $web -eq 1 ]; then NATIVE_BUILD_DIR=$native tools/build_web.sh; fi
if [ $windows -eq 1 ]; then NATIVE_BUILD_DIR=$native tools/build_windows.sh; fi
if [ $package -eq 1 ]; then BUILD_DIR=$build_dir tools/make_package.sh; fi
