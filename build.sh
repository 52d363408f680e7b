#!/usr/bin/env bash
# Sets up and builds everything into build/ (or the folder named by BUILD_DIR).
# `./build.sh --web` builds the page in build-web/ too (tools/build_web.sh);
# `./build.sh --package` the Debian package build/korvel_VERSION_amd64.deb
# (tools/make_package.sh); `./build.sh --windows` the Windows zip
# build-windows/korvel-VERSION-windows-x64.zip too (tools/build_windows.sh).
set -euo pipefail
cd "$(dirname "$0")"
web=0
package=0
windows=0
case "${1:-}" in
  --web) web=1; shift ;;
  --package) package=1; shift ;;
  --windows) windows=1; shift ;;
esac
tools/setup.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir"
if [ $web -eq 1 ]; then NATIVE_BUILD_DIR=$(cd "$build_dir" && pwd) tools/build_web.sh; fi
if [ $package -eq 1 ]; then BUILD_DIR=$build_dir tools/make_package.sh; fi
if [ $windows -eq 1 ]; then NATIVE_BUILD_DIR=$(cd "$build_dir" && pwd) tools/build_windows.sh; fi
