#!/usr/bin/env bash
# The Windows build of the show: installs what is missing (tools/setup.sh
# --windows), builds SDL2, libspng and AdPlug's OPL cores for Windows once
# (tools/build_windows_deps.sh, cached outside the tree), then cross-compiles
# the programs with the build's preset "windows" (cmake/system_windows.cmake,
# cmake/windows-x64.cmake) in build-windows/ (or the folder named by
# WINDOWS_OUT_DIR) and packs the zip:
#
#   build-windows/korvel-VERSION-windows-x64.zip
#     korvel-VERSION-windows-x64/korvel.exe, korvel-gated.exe   the programs (window programs)
#     korvel.com, korvel-gated.com                               their console companions
#     SDL2.dll, libadplug-fm.dll                                 the DLLs they need
#     TARVOLE.MIV                                                the song, beside them
#     README.txt, licences/                                      how to start it; every licence
#   build-windows/objects/        the build itself, with the unit tests (unit_tests.exe)
#
# The song compiler and the font converter are the native build's (build/, or
# the folder named by NATIVE_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${WINDOWS_OUT_DIR:-$root/build-windows}
native=${NATIVE_BUILD_DIR:-$root/build}
say() { echo "build_windows: $*" >&2; }

"$root/tools/setup.sh" --windows
deps=$("$root/tools/build_windows_deps.sh")

if [ ! -f "$native/build.ninja" ]; then
  cmake --preset plain -S "$root" -B "$native" >/dev/null
fi
cmake --build "$native" --target song_compiler font_table >/dev/null

objects=$out/objects
mkdir -p "$objects"
if ! log=$(cd "$root" && cmake --preset windows -B "$objects" -DKORVEL_WINDOWS_DEPS="$deps" \
             -DNATIVE_BUILD_DIR="$native" 2>&1); then
  echo "$log" >&2
  exit 1
fi
cmake --build "$objects" ${WINDOWS_BUILD_JOBS:+-j "$WINDOWS_BUILD_JOBS"}

# The zip's name and README.txt's template, as the build configured them from its version.
name=$(cat "$objects/zip/name.txt")
stage=$out/$name
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage/licences"
cp "$objects/korvel.exe" "$objects/korvel-gated.exe" "$objects/korvel.com" "$objects/korvel-gated.com" "$deps/bin/SDL2.dll" "$deps/bin/libadplug-fm.dll" \
   "$objects/TARVOLE.MIV" "$stage/"
x86_64-w64-mingw32-strip "$stage/korvel.exe" "$stage/korvel-gated.exe" "$stage/korvel.com" "$stage/korvel-gated.com"
x86_64-w64-mingw32-strip --strip-unneeded "$stage/SDL2.dll" "$stage/libadplug-fm.dll"
cp "$root/COPYING" "$stage/licences/korvel.txt"
cp "$deps"/licences/* "$stage/licences/"
cp /usr/share/doc/console-setup-linux/copyright "$stage/licences/console-fonts.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licences/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$stage/licences/gcc-runtime.txt"
# The same bytes for the same build: the files' times are the last commit's.
stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)
pack() {
  rm -f "$out/$name.zip"
  find "$stage" -exec touch -h -d "@$stamp" {} +
  (cd "$out" && find "$name" | LC_ALL=C sort | zip -q -X -9 "$name.zip" -@)
}
# README.txt: the help's facts (the keys, the exit codes, the song's place)
# from the Windows build's own tables, written by zip_readme.exe under wine,
# with the zip's sizes as they are (measured with a first README of the same
# length, to the tenth of a megabyte).
readme() {
  WINEPREFIX=${WINEPREFIX:-$out/wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    wine "$objects/zip_readme.exe" "$objects/zip/README.txt.in" "$1" "$2" >"$stage/README.txt" ||
    { say "zip_readme.exe could not write README.txt under wine"; exit 1; }
}
readme 0 0
pack
readme "$(stat -c %s "$out/$name.zip")" "$(find "$stage" -type f -printf '%s\n' | awk '{n += $1} END {print n}')"
pack
say "$out/$name.zip ($(($(stat -c %s "$out/$name.zip") / 1024)) KB): $(cd "$stage" && ls | tr '\n' ' ')"
