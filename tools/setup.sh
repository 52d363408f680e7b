#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need; does nothing
# when they are all present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libspng-dev zlib1g-dev libsdl2-dev libx11-dev
  xvfb xauth xdotool
  ffmpeg
  console-setup-linux
  libadplug-dev libsndfile1-dev
  clang-14 libclang-rt-14-dev
  adplay sox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
