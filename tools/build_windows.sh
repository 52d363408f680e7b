#!/usr/bin/env bash
# The Windows build of the show: installs what is missing (tools/setup.sh
# --windows), builds SDL2, libspng, AdPlug's OPL cores and FFmpeg's libraries
# for Windows once (tools/build_windows_deps.sh, cached outside the tree), then
# cross-compiles the programs with the build's preset "windows"
# (cmake/system_windows.cmake, cmake/windows-x64.cmake) in build-windows/ (or
# the folder named by WINDOWS_OUT_DIR) and packs the zip and the sources of
# the libraries in it:
#
#   build-windows/korvel-VERSION-windows-x64.zip
#     korvel-VERSION-windows-x64/korvel.exe, korvel-gated.exe   the programs (window programs)
#     korvel.com, korvel-gated.com                               their console companions
#     korvel.scr                                                 the screensaver
#     SDL2.dll, libadplug-fm.dll, avcodec-59.dll ...             the DLLs they need
#     TARVOLE.MIV                                                the song, beside them (its name the build's)
#     README.txt, licences/                                      how to start it; every licence
#   build-windows/korvel-VERSION-windows-sources.tar.xz
#     korvel-VERSION-windows-sources/debian/   the libraries' Debian source packages
#     korvel-VERSION-windows-sources/patches/  our changes to them
#     korvel-VERSION-windows-sources/korvel/   the program's own sources, and the
#                                              scripts that built it all
#   build-windows/korvel-VERSION-setup.exe   the installer of the same files (packaging/windows/make_installer.sh)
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
cmake --build "$native" --target song_compiler font_table page_constants >/dev/null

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
# The same bytes for the same build: the programs' stamps (strip writes them)
# and the files' times are the last commit's.
stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)
export SOURCE_DATE_EPOCH=$stamp
programs=(korvel.exe korvel-gated.exe korvel.com korvel-gated.com korvel.scr)
for program in "${programs[@]}"; do
  cp "$objects/$program" "$stage/"
  x86_64-w64-mingw32-strip "$stage/$program"
done
. "$root/tools/song_name.sh"
song=$(song_name "$objects")
cp "$objects/$song" "$stage/"
# The libraries' DLLs that the programs load, and those that these load: the
# names a file imports that are in the libraries' bin/ (the others are Windows').
imports() { x86_64-w64-mingw32-objdump -p "$@" | sed -n 's/^\tDLL Name: //p'; }
wanted=("${programs[@]/#/$stage/}")
while [ ${#wanted[@]} -gt 0 ]; do
  found=()
  for dll in $(imports "${wanted[@]}" | sort -u); do
    if [ -f "$deps/bin/$dll" ] && [ ! -f "$stage/$dll" ]; then
      cp "$deps/bin/$dll" "$stage/"
      x86_64-w64-mingw32-strip --strip-unneeded "$stage/$dll"
      found+=("$stage/$dll")
    fi
  done
  wanted=("${found[@]}")
done
# A DLL of mingw's own (zlib1.dll, libwinpthread-1.dll, libstdc++-6.dll...)
# is on no Windows machine, and wine has some of them built in: none may be
# wanted by what the zip holds.
for dll in $(imports "$stage"/*.exe "$stage"/*.com "$stage"/*.dll | sort -u); do
  for folder in /usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/bin "$(dirname "$(x86_64-w64-mingw32-gcc-posix -print-libgcc-file-name)")"; do
    if [ -f "$folder/$dll" ]; then
      say "the zip's programs load $dll, mingw's own DLL, which Windows does not have: link it statically"
      exit 1
    fi
  done
done
cp "$root/COPYING" "$stage/licences/korvel.txt"
cp "$deps"/licences/* "$stage/licences/"
# FFmpeg's and its encoders' terms go with FFmpeg's DLLs.
if [ ! -f "$stage/avcodec-59.dll" ]; then
  (cd "$stage/licences" && rm -f ffmpeg.txt ffmpeg-source.txt GPL-2.txt LGPL-2.1.txt x264.txt opus.txt svt-av1.txt)
fi
cp /usr/share/doc/console-setup-linux/copyright "$stage/licences/console-fonts.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licences/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$stage/licences/gcc-runtime.txt"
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
installer=$(cat "$objects/installer/name.txt")
"$root/packaging/windows/make_installer.sh" "$stage" "$objects/installer/korvel.nsi" "$out" "$objects/installer/korvel.scr"
say "$out/$installer ($(($(stat -c %s "$out/$installer") / 1024)) KB)"
say "$out/$name.zip ($(($(stat -c %s "$out/$name.zip") / 1024)) KB): $(cd "$stage" && ls | tr '\n' ' ')"

# The complete sources of what is in the zip, as the GPL of FFmpeg's DLLs asks:
# Debian's source packages of the libraries as they were built, our patches,
# and the program's own files (those git keeps, as they are in the work tree)
# with the scripts that built it all. Made again only when one of them changed.
sources=${name%-x64}-sources
archive=$out/$sources.tar.xz
tree=$out/$sources
rm -rf "$tree"
mkdir -p "$tree/debian" "$tree/patches" "$tree/korvel"
while read -r file; do
  case $file in
    /*) ln -s "$file" "$tree/debian/" ;;
    *) ln -s "$deps/$file" "$tree/patches/" ;;
  esac
done <"$deps/sources.txt"
while IFS= read -r -d '' file; do
  [ -f "$root/$file" ] || continue
  mkdir -p "$tree/korvel/$(dirname "$file")"
  ln -s "$root/$file" "$tree/korvel/$file"
done < <(git -C "$root" ls-files -z)
cat >"$tree/README.txt" <<NOTE
The sources of $name.zip.

debian/    Debian's source packages of the libraries in its DLLs: SDL2
           (libsdl2), AdPlug's OPL cores (adplug), libspng, FFmpeg (ffmpeg),
           x264, Opus (opus) and SVT-AV1 (svt-av1). Each unpacks with
           \`dpkg-source -x NAME.dsc\`, which applies Debian's own patches.
patches/   our changes to them (licences/*-source.txt in the zip say which)
korvel/    the program's own sources; korvel/tools/build_windows_deps.sh
           builds the libraries from debian/ (the configure lines it uses are
           in the zip's licences/*-source.txt) and korvel/tools/build_windows.sh
           the programs and the zip, on Debian 12 with its mingw-w64 compilers.
NOTE
list=$(cd "$out" && find -L "$sources" -type f | LC_ALL=C sort | xargs -d '\n' sha256sum | sha256sum | cut -c1-16)
if [ ! -f "$archive" ] || [ "$(cat "$archive.key" 2>/dev/null)" != "$list" ]; then
  (cd "$out" && tar --dereference --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" -cf - "$sources" |
     xz -1 -T2 >"$archive.partial") && mv "$archive.partial" "$archive"
  echo "$list" >"$archive.key"
fi
rm -rf "$tree"
say "$archive ($(($(stat -c %s "$archive") / 1024)) KB)"
