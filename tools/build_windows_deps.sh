#!/usr/bin/env bash
# The libraries of the Windows build, built once from Debian's source packages
# with the -posix mingw-w64 compilers into a cache outside the work tree,
# keyed by their versions and the compiler's:
#
#   ${XDG_CACHE_HOME:-~/.cache}/korvel/sources/            the source packages, unpacked
#   ${XDG_CACHE_HOME:-~/.cache}/korvel/windows-<versions>/
#     include/SDL2/, include/spng.h, include/adplug/        the headers
#     include/libavcodec/, libavformat/, libavutil/,
#       libswresample/                                      FFmpeg's headers
#     lib/libSDL2.dll.a, libSDL2main.a, libspng_static.a, libadplug-fm.dll.a
#     lib/libavcodec.dll.a ... lib/pkgconfig/libavcodec.pc ...
#                                                           FFmpeg's import libraries and
#                                                           their pkg-config files, which
#                                                           name their own folder
#     bin/SDL2.dll, bin/libadplug-fm.dll,
#     bin/avcodec-59.dll, avformat-59.dll, avutil-57.dll,
#       swresample-4.dll                                    the DLLs the zip ships
#     licences/                                             their licences, and how they
#                                                           were made
#     sources.txt                                           the source packages and our
#                                                           patches they were built from
#                                                           (tools/build_windows.sh packs them)
#
# SDL2 is a DLL as it is on every Windows machine; AdPlug's OPL cores (the
# four the FM chip uses, as in the web build) are a DLL so that a user can
# replace or relink them (LGPL-2.1); libspng and zlib (BSD and zlib licences)
# are linked in. FFmpeg 5.1 is built with only what the recorder uses (its
# encoders, muxers, the demuxers that read a recording back, the file and pipe
# protocols), as DLLs with x264, Opus and SVT-AV1 linked into libavcodec's;
# x264 and --enable-gpl make them GPL-2+. The versions are those of the
# installed libsdl2-dev, libspng-dev, libadplug-dev, libz-mingw-w64-dev,
# libavcodec-dev, libx264, libopus and libsvtav1enc, so the Windows build and
# the Linux build share one FM core, one PNG writer, one CRC and one encoder.
#
#   tools/build_windows_deps.sh        builds what is missing, prints the folder
#   WINDOWS_DEPS_JOBS=N                how many compilers at once (the cores, at most 6)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/debian_sources.sh"
say() { echo "build_windows_deps: $*" >&2; }

cache=${XDG_CACHE_HOME:-$HOME/.cache}/korvel
sdl_version=$(debian_source_version libsdl2-dev)
spng_version=$(debian_source_version libspng-dev)
adplug_version=$(debian_source_version libadplug-dev)
zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev 2>/dev/null || true)
ffmpeg_version=$(debian_source_version libavcodec-dev)
x264_version=$(debian_source_version libx264-164)
opus_version=$(debian_source_version libopus0)
svt_version=$(debian_source_version libsvtav1enc1)
nasm_version=$(dpkg-query -W -f='${Version}' nasm 2>/dev/null || true)
for v in sdl_version spng_version adplug_version zlib_version ffmpeg_version x264_version opus_version svt_version \
         nasm_version; do
  [ -n "${!v}" ] || { say "a library's -dev package is not installed (tools/setup.sh --windows)"; exit 1; }
done
gcc=x86_64-w64-mingw32-gcc-posix
gxx=x86_64-w64-mingw32-g++-posix
gcc_version=$($gcc -dumpfullversion)
key="sdl2-${sdl_version#*:}_spng-${spng_version}_adplug-${adplug_version#*:}_zlib-${zlib_version#*:}_gcc-$gcc_version"
key+="_ffmpeg-${ffmpeg_version#*:}_x264-${x264_version#*:}_opus-${opus_version#*:}_svtav1-${svt_version#*:}_nasm-$nasm_version"
# And this script's own recipe: a change to it builds them anew.
recipe=$(cat "$root/tools/build_windows_deps.sh" "$root/cmake/windows-x64.cmake" | sha256sum | cut -c1-8)
out=$cache/windows-$key-$recipe
if [ -f "$out/done" ]; then echo "$out"; exit 0; fi

mkdir -p "$cache/sources"
sdl_tree=$(debian_source_tree "$cache/sources" libsdl2 "$sdl_version")
spng_tree=$(debian_source_tree "$cache/sources" libspng "$spng_version")
adplug_tree=$(debian_source_tree "$cache/sources" adplug "$adplug_version")
ffmpeg_tree=$(debian_source_tree "$cache/sources" ffmpeg "$ffmpeg_version")
x264_tree=$(debian_source_tree "$cache/sources" x264 "$x264_version")
opus_tree=$(debian_source_tree "$cache/sources" opus "$opus_version")
svt_tree=$(debian_source_tree "$cache/sources" svt-av1 "$svt_version")

jobs=${WINDOWS_DEPS_JOBS:-$(nproc)}
[ "$jobs" -le 6 ] || jobs=6
work=$(mktemp -d "${TMPDIR:-/tmp}/korvel-windows-deps-XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$out.partial"
mkdir -p "$out.partial"/{include/adplug,lib,bin,licences}
prefix=$out.partial
toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows-x64.cmake" -DCMAKE_BUILD_TYPE=Release
           -DCMAKE_INSTALL_PREFIX="$prefix" -G Ninja)

# The sources' folder is this machine's: the names of their files kept in the
# DLLs (assertions' messages) start at the package's folder instead.
source_map=-ffile-prefix-map=$cache/sources/=

say "SDL2 $sdl_version with $gcc $gcc_version"
cmake -S "$sdl_tree" -B "$work/sdl" "${toolchain[@]}" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
  -DSDL_TESTS=OFF -DSDL2_DISABLE_SDL2MAIN=OFF -DCMAKE_C_FLAGS="$source_map" >"$work/sdl.log" 2>&1 || { cat "$work/sdl.log" >&2; exit 1; }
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

# FFmpeg's libraries and the three encoders linked into them. The encoders are
# static libraries in a folder of their own, which FFmpeg's configure finds
# through their pkg-config files; only FFmpeg's DLLs and headers reach the prefix.
codecs=$work/codecs
codec_pkgconfig=$codecs/lib/pkgconfig
mkdir -p "$codecs"
build_log() {  # NAME COMMAND...: runs the command into NAME's log, shows its end if it fails
  local name=$1; shift
  "$@" >>"$work/$name.log" 2>&1 || { tail -n 40 "$work/$name.log" >&2; say "$name failed: $*"; exit 1; }
}

say "x264 $x264_version"
mkdir -p "$work/x264"
x264_configure=(--host=x86_64-w64-mingw32 --cross-prefix=x86_64-w64-mingw32- --prefix="$codecs"
                --enable-static --disable-cli --disable-opencl --bit-depth=8 --disable-avs --disable-swscale
                --disable-lavf --disable-ffms --disable-gpac --disable-lsmash --disable-bashcompletion)
# x264 names its sources from its build folder (../../..).
x264_map=-ffile-prefix-map=$(realpath -m --relative-to="$work/x264" "$cache/sources")/=
(cd "$work/x264" && build_log x264 env CC=$gcc "$x264_tree/configure" "${x264_configure[@]}" \
   --extra-cflags="$x264_map")
build_log x264 make -C "$work/x264" -j "$jobs"
build_log x264 make -C "$work/x264" install-lib-static

# Opus's configure adds _FORTIFY_SOURCE=2 unless it is set, and mingw's headers
# then want libssp, which nothing links: it is set to 0.
say "Opus $opus_version"
mkdir -p "$work/opus"
opus_configure=(--host=x86_64-w64-mingw32 --prefix="$codecs" --disable-shared --enable-static --disable-doc
                --disable-extra-programs --disable-stack-protector --disable-maintainer-mode)
opus_cflags="-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=0"
(cd "$work/opus" && build_log opus "$opus_tree/configure" "${opus_configure[@]}" CC=$gcc \
   CFLAGS="$opus_cflags $source_map")
build_log opus make -C "$work/opus" -j "$jobs"
build_log opus make -C "$work/opus" install

say "SVT-AV1 $svt_version"
svt_configure=(-DBUILD_SHARED_LIBS=OFF -DBUILD_APPS=OFF -DBUILD_DEC=OFF -DBUILD_TESTING=OFF
               -DREPRODUCIBLE_BUILDS=ON -DENABLE_NASM=ON -DCMAKE_ASM_NASM_COMPILER=nasm)
build_log svt-av1 cmake -S "$svt_tree" -B "$work/svt-av1" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows-x64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$codecs" -G Ninja "${svt_configure[@]}" -DCMAKE_C_FLAGS="$source_map"
build_log svt-av1 cmake --build "$work/svt-av1" -j "$jobs"
build_log svt-av1 cmake --install "$work/svt-av1"

# Only what the recorder uses: its encoders and muxers, the demuxers and
# parsers that read a finished recording back (it counts packets, it decodes
# nothing), the resampler of its sound, files and pipes. -static links
# winpthread and libgcc into each DLL, as the programs have them. The DLLs
# keep their configure line: it names a neutral prefix, installed under $work.
say "FFmpeg $ffmpeg_version"
mkdir -p "$work/ffmpeg"
ffmpeg_configure=(--prefix=/prefix --target-os=mingw32 --arch=x86_64 --enable-cross-compile
  --cross-prefix=x86_64-w64-mingw32- --cc=$gcc --cxx=$gxx --pkg-config=pkg-config --pkg-config-flags=--static
  --extra-ldflags=-static --enable-shared --disable-static --enable-gpl --enable-w32threads
  --disable-autodetect --disable-everything --disable-programs --disable-doc --disable-debug
  --disable-avdevice --disable-avfilter --disable-postproc --disable-network
  --enable-avcodec --enable-avformat --enable-avutil --enable-swresample --disable-swscale
  --enable-libx264 --enable-libopus --enable-libsvtav1
  --enable-encoder=libx264,aac,libopus,libsvtav1,gif,movtext,ass,webvtt,subrip
  --enable-muxer=mp4,mov,matroska,webm,gif
  --enable-demuxer=mov,matroska,gif
  --enable-parser=h264,aac,opus,av1,gif
  --enable-bsf=aac_adtstoasc,extract_extradata,h264_mp4toannexb,av1_frame_merge,av1_frame_split,av1_metadata
  --enable-protocol=file,pipe)
(cd "$work/ffmpeg" && build_log ffmpeg env PKG_CONFIG_LIBDIR="$codec_pkgconfig" "$ffmpeg_tree/configure" \
  "${ffmpeg_configure[@]}" --extra-cflags="$source_map")
# The configure line the DLLs keep names the map's folder as SOURCES.
sed -i "s|$cache/sources/|SOURCES/|g" "$work/ffmpeg/config.h"
build_log ffmpeg make -C "$work/ffmpeg" -j "$jobs"
build_log ffmpeg make -C "$work/ffmpeg" install DESTDIR="$work/ffmpeg-install"
cp -a "$work/ffmpeg-install/prefix/." "$prefix/"
# The pkg-config files name their own folder, so that the prefix can move
# (it is built as $out.partial): PKG_CONFIG_LIBDIR=<prefix>/lib/pkgconfig.
# The encoders' scratch folder goes from their static-only lines.
for pc in "$prefix"/lib/pkgconfig/lib{avcodec,avformat,avutil,swresample}.pc; do
  text=$(cat "$pc")
  text=${text//" -L$codecs/lib"/}
  printf '%s\n' "${text//=\/prefix/'=${pcfiledir}/../..'}" >"$pc"
done
# Import libraries for other linkers; mingw's are the lib/*.dll.a.
rm -f "$prefix"/lib/*.def "$prefix"/bin/*.lib
cp "$ffmpeg_tree/LICENSE.md" "$prefix/licences/ffmpeg.txt"
cp "$ffmpeg_tree/COPYING.GPLv2" "$prefix/licences/GPL-2.txt"
cp "$ffmpeg_tree/COPYING.LGPLv2.1" "$prefix/licences/LGPL-2.1.txt"
cp "$x264_tree/COPYING" "$prefix/licences/x264.txt"
cp "$opus_tree/COPYING" "$prefix/licences/opus.txt"
cat "$svt_tree/LICENSE.md" "$svt_tree/PATENTS.md" "$svt_tree/debian/copyright" >"$prefix/licences/svt-av1.txt"
cat >"$prefix/licences/ffmpeg-source.txt" <<NOTE
avcodec-59.dll, avformat-59.dll, avutil-57.dll and swresample-4.dll are
FFmpeg's libraries from Debian's source package ffmpeg
$ffmpeg_version, with x264 (x264 $x264_version), Opus (opus $opus_version)
and SVT-AV1 (svt-av1 $svt_version) linked into avcodec-59.dll, built with
$gcc $gcc_version and nasm $nasm_version, unchanged but for Debian's own
patches. x264 and --enable-gpl make them GPL-2+ (GPL-2.txt here); FFmpeg's
own terms are in ffmpeg.txt, x264's in x264.txt, Opus's (BSD) in opus.txt,
SVT-AV1's (BSD-3-Clause-Clear and its patent grant) in svt-av1.txt.

x264:    CC=$gcc configure ${x264_configure[*]//"$codecs"/CODECS}
Opus:    configure ${opus_configure[*]//"$codecs"/CODECS} CFLAGS="$opus_cflags"
SVT-AV1: cmake -DCMAKE_BUILD_TYPE=Release ${svt_configure[*]}
FFmpeg:  configure ${ffmpeg_configure[*]}
         (with PKG_CONFIG_LIBDIR=CODECS/lib/pkgconfig, where the three went)

The complete sources, Debian's source packages as they were built and the
scripts that built them, are in the sources archive the Windows build makes
beside its zip (korvel-VERSION-windows-sources.tar.xz); on Debian,
\`apt-get source ffmpeg=$ffmpeg_version x264=$x264_version opus=$opus_version
svt-av1=$svt_version\` fetches the same packages.
NOTE

# The source packages behind every library here, for the sources archive:
# each .dsc and the files it names, then our own patches (in this folder).
for package in "libsdl2 $sdl_version" "libspng $spng_version" "adplug $adplug_version" "ffmpeg $ffmpeg_version" \
               "x264 $x264_version" "opus $opus_version" "svt-av1 $svt_version"; do
  set -- $package
  dsc=$cache/sources/${1}_${2#*:}.dsc
  echo "$dsc"
  sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* //p' "$dsc" | sed "s|^|$cache/sources/|"
done >"$prefix/sources.txt"
echo "licences/adplug-ken-core-width.patch" >>"$prefix/sources.txt"
rm -f "$prefix/lib/libSDL2.a" "$prefix/lib/libspng.dll.a"
mv "$prefix" "$out.tmp" && rm -rf "$out" && mv "$out.tmp" "$out"
touch "$out/done"
say "done: $out"
echo "$out"
