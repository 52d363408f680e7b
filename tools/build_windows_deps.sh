#!/usr/bin/env bash
# The libraries of the Windows build, built once from Debian's source packages
# with the -posix mingw-w64 compilers into a cache outside the work tree,
# keyed by their versions and the compiler's:
#
#   ${XDG_CACHE_HOME:-~/.cache}/korvel/sources/            the source packages, unpacked
#   ${XDG_CACHE_HOME:-~/.cache}/korvel/windows-<versions>/
#     include/SDL2/, include/spng.h, include/adplug/        the headers
#     lib/libSDL2.dll.a, libSDL2main.a, libspng_static.a, libadplug-fm.dll.a
#     bin/SDL2.dll, bin/libadplug-fm.dll                    the DLLs the zip ships
#     licences/                                             their licences, and where
#                                                           AdPlug's source and our patch are
#
# SDL2 is a DLL as it is on every Windows machine; AdPlug's OPL cores (the
# four the FM chip uses, as in the web build) are a DLL so that a user can
# replace or relink them (LGPL-2.1); libspng and zlib (BSD and zlib licences)
# are linked in. The versions are those of the installed libsdl2-dev,
# libspng-dev, libadplug-dev and libz-mingw-w64-dev, so the Windows build and
# the Linux build share one FM core, one PNG writer and one CRC.
#
#   tools/build_windows_deps.sh        builds what is missing, prints the folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/debian_sources.sh"
say() { echo "build_windows_deps: $*" >&2; }

cache=${XDG_CACHE_HOME:-$HOME/.cache}/korvel
sdl_version=$(debian_source_version libsdl2-dev)
spng_version=$(debian_source_version libspng-dev)
adplug_version=$(debian_source_version libadplug-dev)
zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev 2>/dev/null || true)
for v in sdl_version spng_version adplug_version zlib_version; do
  [ -n "${!v}" ] || { say "a library's -dev package is not installed (tools/setup.sh --windows)"; exit 1; }
done
gcc=x86_64-w64-mingw32-gcc-posix
gxx=x86_64-w64-mingw32-g++-posix
gcc_version=$($gcc -dumpfullversion)
key="sdl2-${sdl_version#*:}_spng-${spng_version}_adplug-${adplug_version#*:}_zlib-${zlib_version#*:}_gcc-$gcc_version"
# And this script's own recipe: a change to it builds them anew.
recipe=$(cat "$root/tools/build_windows_deps.sh" "$root/cmake/windows-x64.cmake" | sha256sum | cut -c1-8)
out=$cache/windows-$key-$recipe
if [ -f "$out/done" ]; then echo "$out"; exit 0; fi

mkdir -p "$cache/sources"
sdl_tree=$(debian_source_tree "$cache/sources" libsdl2 "$sdl_version")
spng_tree=$(debian_source_tree "$cache/sources" libspng "$spng_version")
adplug_tree=$(debian_source_tree "$cache/sources" adplug "$adplug_version")

jobs=${WINDOWS_DEPS_JOBS:-$(nproc)}
[ "$jobs" -le 6 ] || jobs=6
work=$(mktemp -d "${TMPDIR:-/tmp}/korvel-windows-deps-XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$out.partial"
mkdir -p "$out.partial"/{include/adplug,lib,bin,licences}
prefix=$out.partial
toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows-x64.cmake" -DCMAKE_BUILD_TYPE=Release
           -DCMAKE_INSTALL_PREFIX="$prefix" -G Ninja)

say "SDL2 $sdl_version with $gcc $gcc_version"
cmake -S "$sdl_tree" -B "$work/sdl" "${toolchain[@]}" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
  -DSDL_TESTS=OFF -DSDL2_DISABLE_SDL2MAIN=OFF >"$work/sdl.log" 2>&1 || { cat "$work/sdl.log" >&2; exit 1; }
cmake --build "$work/sdl" -j "$jobs" >>"$work/sdl.log" 2>&1 || { tail -n 40 "$work/sdl.log" >&2; exit 1; }
cmake --install "$work/sdl" >>"$work/sdl.log" 2>&1 || { tail -n 40 "$work/sdl.log" >&2; exit 1; }
cp "$sdl_tree/LICENSE.txt" "$prefix/licences/SDL2.txt"

say "libspng $spng_version"
# One file; its own CMake file cannot make the static library alone.
$gcc -O2 -DSPNG_STATIC -c "$spng_tree/spng/spng.c" -o "$work/spng.o"
x86_64-w64-mingw32-ar rcs "$prefix/lib/libspng_static.a" "$work/spng.o"
cp "$spng_tree/spng/spng.h" "$prefix/include/"
cp "$spng_tree/LICENSE" "$prefix/licences/libspng.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix/licences/zlib.txt"

# AdPlug's Ken core keeps numbers and float bits in `long`, which is 8 bytes on
# Linux and 4 on Windows: there it is `long long`, the Linux width, in the file
# and its header, so that the core makes the same samples as on Linux.
say "AdPlug's OPL cores from adplug $adplug_version, as a DLL"
src=$work/adplug
mkdir -p "$src"
core_sources=(fmopl.c emuopl.cpp adlibemu.c nemuopl.cpp nukedopl.c woodyopl.cpp)
core_headers=(opl.h emuopl.h fmopl.h kemuopl.h adlibemu.h nemuopl.h nukedopl.h wemuopl.h woodyopl.h)
for file in "${core_sources[@]}" "${core_headers[@]}"; do cp "$adplug_tree/src/$file" "$src/"; done
sed -i 's/\blong\b/long long/g; s/long long long long/long long/g' "$src/adlibemu.c" "$src/adlibemu.h"
(cd "$adplug_tree/src" && for file in adlibemu.c adlibemu.h; do diff -u "$file" "$src/$file" | \
  sed "s|$src/|b/src/|; s|^--- $file|--- a/src/$file|"; done) >"$prefix/licences/adplug-ken-core-width.patch" || true
objects=()
for file in "${core_sources[@]}"; do
  object=$src/${file%.*}.o
  case $file in
    # The Ken core reads floats' bits through integers.
    adlibemu.c) $gcc -O2 -fno-strict-aliasing -Dstricmp=_stricmp -c "$src/$file" -o "$object" ;;
    *.c) $gcc -O2 -Dstricmp=_stricmp -c "$src/$file" -o "$object" ;;
    *) $gxx -O2 -Dstricmp=_stricmp -c "$src/$file" -o "$object" ;;
  esac
  objects+=("$object")
done
$gxx -shared -static -o "$prefix/bin/libadplug-fm.dll" "${objects[@]}" \
  -Wl,--out-implib,"$prefix/lib/libadplug-fm.dll.a" -Wl,--exclude-libs,ALL
for file in "${core_headers[@]}"; do cp "$src/$file" "$prefix/include/adplug/"; done
cp "$adplug_tree/COPYING" "$prefix/licences/adplug.txt"
cat >"$prefix/licences/adplug-source.txt" <<NOTE
libadplug-fm.dll holds AdPlug's OPL emulators (${core_sources[*]})
from Debian's source package adplug $adplug_version (LGPL-2.1, adplug.txt
here), built with $gcc $gcc_version:
  $gcc -O2 -c FILE.c; $gxx -O2 -c FILE.cpp (adlibemu.c with -fno-strict-aliasing)
  $gxx -shared -static -o libadplug-fm.dll *.o -Wl,--exclude-libs,ALL
with one change, adplug-ken-core-width.patch: the Ken core's \`long\` is
\`long long\`, the width it has on Linux. The source: \`apt-get source
adplug=$adplug_version\` on Debian, or https://github.com/adplug/adplug.
Another build of these files under the same name replaces this one.
NOTE
rm -f "$prefix/lib/libSDL2.a" "$prefix/lib/libspng.dll.a"
mv "$prefix" "$out.tmp" && rm -rf "$out" && mv "$out.tmp" "$out"
touch "$out/done"
say "done: $out"
echo "$out"
