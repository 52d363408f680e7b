#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need; does nothing
# when they are all present. `tools/setup.sh --web` also installs what the
# WebAssembly build (tools/build_web.sh) and its browser checks need;
# `tools/setup.sh --package` what the Debian package is built and checked with;
# `tools/setup.sh --windows` what the Windows build (tools/build_windows.sh) and
# its checks under wine need.
set -euo pipefail

web=0
package=0
windows=0
for arg in "$@"; do
  case $arg in
    --web) web=1 ;;
    --package) package=1 ;;
    --windows) windows=1 ;;
    *) echo "usage: $0 [--web] [--package] [--windows]" >&2; exit 2 ;;
  esac
done

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libspng-dev zlib1g-dev libsdl2-dev libx11-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  xvfb xauth xdotool x11-utils
  ffmpeg
  console-setup-linux
  libadplug-dev
  clang-14 libclang-rt-14-dev
  adplay sox strace
  help2man man-db desktop-file-utils appstream
)
if [ $web -eq 1 ]; then
  # emcc and its node; chromium and firefox-esr for the browser checks, with
  # a sound server that plays to nothing (pulseaudio: firefox needs one);
  # dpkg-dev for dpkg-source, which unpacks the FM core's Debian source packages.
  packages+=(emscripten chromium firefox-esr pulseaudio dpkg-dev)
  # npm fetches the checks' driver, puppeteer-core (tests/web/package.json);
  # a node from elsewhere brings its own npm.
  command -v npm >/dev/null || packages+=(npm)
fi

if [ $package -eq 1 ]; then
  # dpkg-buildpackage and debhelper build it; lintian checks it.
  packages+=(dpkg-dev debhelper fakeroot lintian)
fi

if [ $windows -eq 1 ]; then
  # The -posix mingw compilers (the -win32 ones have no std::thread) and zlib
  # for them; dpkg-dev unpacks the libraries' Debian source packages; nasm
  # assembles FFmpeg's, x264's and SVT-AV1's SIMD code; libavcodec-dev's version
  # (and that of the x264, Opus and SVT-AV1 it brings) is the one built for
  # Windows; wine runs the result, zip packs it, xz packs the libraries' sources,
  # nsis makes the installer.
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev nasm libavcodec-dev
             zip unzip xz-utils wine wine64 nsis)
fi

find_missing() {
  missing=()
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
}

find_missing
if [ ${#missing[@]} -gt 0 ]; then
  # Tests that need more (the page, the package) call this while others run:
  # one install at a time, and another's install may already have done it.
  exec 9>"${TMPDIR:-/tmp}/korvel-setup.lock"
  flock -w 3600 9 || { echo "setup: another install held its lock for an hour" >&2; exit 1; }
  find_missing
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Waits for an apt of the system's own (unattended upgrades) instead of failing.
  $sudo apt-get -o DPkg::Lock::Timeout=1200 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=1200 install -y -qq "${missing[@]}"
fi

# The browser checks' node modules, as the lockfile names them, once (and again when it changes).
if [ $web -eq 1 ]; then
  checks=$(cd "$(dirname "$0")/../tests/web" && pwd)
  if ! [ "$checks/node_modules/.package-lock.json" -nt "$checks/package-lock.json" ]; then
    echo "setup: installing the browser checks' node modules (tests/web/package-lock.json)" >&2
    (cd "$checks" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
  fi
fi
