#!/usr/bin/env bash
# Builds the Debian package build/korvel_VERSION_amd64.deb with Debian's own
# tools: the sources (those git knows, committed or not) are copied into
# build/package/korvel-VERSION/, dpkg-buildpackage builds them there with
# debhelper (debian/), and lintian checks the package; its report is printed
# and kept in build/package/lintian.txt. `./build.sh --package` runs this.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${BUILD_DIR:-build}
tools/setup.sh --package

# The build refuses a changelog whose version is not the project's (debian/rules).
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
work="$build/package"
rm -rf "$work"
mkdir -p "$work/korvel-$version"
git ls-files -z --cached --others --exclude-standard |
  tar --null -T - -c | tar -x -C "$work/korvel-$version"
(cd "$work/korvel-$version" && dpkg-buildpackage --build=binary --no-sign -j"${PACKAGE_JOBS:-6}") \
  >"$work/build-log.txt" 2>&1 || {
  tail -n 40 "$work/build-log.txt" >&2
  echo "package: dpkg-buildpackage failed; its log is $work/build-log.txt" >&2
  exit 1
}
deb="korvel_${version}_${arch}.deb"
cp "$work/$deb" "$build/$deb"
echo "package: wrote $build/$deb"
dpkg-deb --field "$build/$deb" Depends Recommends
code=0
lintian --info --display-info "$build/$deb" >"$work/lintian.txt" 2>&1 || code=$?
cat "$work/lintian.txt"
[ $code -eq 0 ] || { echo "package: lintian reports errors" >&2; exit 1; }
echo "package: lintian reports no errors"
