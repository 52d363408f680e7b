#!/usr/bin/env bash
# The WebAssembly build of the show: installs what is missing (tools/setup.sh
# --web), fetches Debian's source packages of AdPlug, libbinio and zlib once,
# builds the FM chip's emulation (AdPlug's four OPL cores: emuopl.cpp and
# fmopl.c for MAME's YM3812, adlibemu.c, nemuopl.cpp and nukedopl.c,
# woodyopl.cpp) and zlib with emcc into small static libraries, then builds the
# page in build-web/ (or the folder named by WEB_OUT_DIR):
#
#   build-web/index.html, intro_page.js, machine_worker.js, sound_worklet.js
#                                the page (machine/web/page/, each script joined
#                                from its modules by tools/web_join.py)
#   build-web/intro.js, intro.wasm   the machine and the show, the song file
#                                inside, run in the page's worker
#   build-web/korvel.html        the same page in one file, which plays from a disk
#   build-web/korvel.webmanifest, service_worker.js, icons/
#                                the page as an app when served: installable,
#                                and kept for a start without the network
#   build-web/korvel-web.zip     what a static host needs: korvel.html as
#                                index.html, the manifest, the icons and the
#                                service worker (all made by tools/web_single_file.py)
#
# The libraries land in build-web-deps/ (or the folder named by WEB_DEPS_DIR)
# and are made only when they are missing:
#
#   build-web-deps/sources/       the .dsc files, tarballs and unpacked trees
#   build-web-deps/fm-core/include/adplug/   the cores' headers
#   build-web-deps/fm-core/lib/libadplug-fm.a
#   build-web-deps/fm-core/VERSION   the source package version and the cores it holds
#   build-web-deps/zlib/include/, zlib/lib/libz.a, zlib/VERSION
#
# The song compiler and the font converter are the native build's (build/, or
# the folder named by NATIVE_BUILD_DIR).
#
#   tools/build_web.sh            everything
#   tools/build_web.sh --deps     the libraries only
#
# The sources come from the Debian mirror this system already uses, for its own
# suite, through a source list of our own (tools/debian_sources.sh); the system's
# apt configuration is left alone. The versions fetched are those of the
# installed libadplug-dev and zlib1g-dev, so the web build and the native build
# share one FM core and one CRC.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${WEB_DEPS_DIR:-$root/build-web-deps}
out=${WEB_OUT_DIR:-$root/build-web}
native=${NATIVE_BUILD_DIR:-$root/build}

deps_only=0
for arg in "$@"; do
  case $arg in
    --deps) deps_only=1 ;;
    *) echo "usage: $0 [--deps]" >&2; exit 2 ;;
  esac
done

"$root/tools/setup.sh" --web

# emcc runs its JavaScript tools with node; Debian keeps their modules (acorn)
# in /usr/share/nodejs, which a node from elsewhere does not search.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

say() { echo "build_web: $*" >&2; }

. "$root/tools/debian_sources.sh"

adplug_version=$(debian_source_version libadplug-dev)
binio_version=$(debian_source_version libbinio-dev)
zlib_version=$(debian_source_version zlib1g-dev)
[ -n "$adplug_version" ] || { say "libadplug-dev is not installed"; exit 1; }
[ -n "$binio_version" ] || { say "libbinio-dev is not installed"; exit 1; }
[ -n "$zlib_version" ] || { say "zlib1g-dev is not installed"; exit 1; }

fetch_sources() {
  mkdir -p "$deps/sources"
  adplug_tree=$(debian_source_tree "$deps/sources" adplug "$adplug_version")
  binio_tree=$(debian_source_tree "$deps/sources" libbinio "$binio_version")
  zlib_tree=$(debian_source_tree "$deps/sources" zlib "$zlib_version")
}

# The cores and their headers, as fm_chip.cpp includes them.
core_sources=(fmopl.c emuopl.cpp adlibemu.c nemuopl.cpp nukedopl.c woodyopl.cpp)
core_headers=(opl.h emuopl.h fmopl.h kemuopl.h adlibemu.h nemuopl.h nukedopl.h wemuopl.h woodyopl.h)

build_core() {
  local core=$deps/fm-core stamp="$adplug_version ${core_sources[*]}"
  if [ -f "$core/lib/libadplug-fm.a" ] && [ "$(cat "$core/VERSION" 2>/dev/null)" = "$stamp" ]; then
    return
  fi
  say "building the FM cores from adplug $adplug_version with $(emcc --version | head -n 1)"
  rm -rf "$core"
  mkdir -p "$core/obj" "$core/lib" "$core/include/adplug"
  local src=$adplug_tree/src file objects=()
  # The flags of Debian's own build of the library (without the hardening
  # flags that have no meaning for WebAssembly).
  for file in "${core_sources[@]}"; do
    case $file in
      *.c) emcc -O2 -Dstricmp=strcasecmp -c "$src/$file" -o "$core/obj/${file%.*}.o" ;;
      # woodyopl.cpp stores 255 in a signed char on purpose (-1, as on x86).
      *) em++ -O2 -Dstricmp=strcasecmp -Wno-constant-conversion -c "$src/$file" -o "$core/obj/${file%.*}.o" ;;
    esac
    objects+=("$core/obj/${file%.*}.o")
  done
  emar rcs "$core/lib/libadplug-fm.a" "${objects[@]}"
  for file in "${core_headers[@]}"; do cp "$src/$file" "$core/include/adplug/"; done
  rm -r "$core/obj"
  echo "$stamp" > "$core/VERSION"
}

# zlib for the frames' CRC-32, the same code as the native build's.
build_zlib() {
  local z=$deps/zlib file objects=()
  if [ -f "$z/lib/libz.a" ] && [ "$(cat "$z/VERSION" 2>/dev/null)" = "$zlib_version" ]; then
    return
  fi
  say "building zlib $zlib_version with emcc"
  rm -rf "$z"
  mkdir -p "$z/obj" "$z/lib" "$z/include"
  for file in adler32 crc32 deflate inffast inflate inftrees trees zutil; do
    emcc -O2 -c "$zlib_tree/$file.c" -o "$z/obj/$file.o"
    objects+=("$z/obj/$file.o")
  done
  emar rcs "$z/lib/libz.a" "${objects[@]}"
  cp "$zlib_tree/zlib.h" "$zlib_tree/zconf.h" "$z/include/"
  rm -r "$z/obj"
  echo "$zlib_version" > "$z/VERSION"
}

# The native build's song compiler, font converter and page constants' writer, which the web build runs.
native_parts() {
  if [ ! -f "$native/build.ninja" ]; then
    cmake --preset plain -S "$root" -B "$native" >/dev/null
  fi
  cmake --build "$native" --target song_compiler font_table page_constants >/dev/null
}

# The page: the show, the machine and the web host with emcc (the build's
# preset "web": cmake/system_web.cmake, machine/web/CMakeLists.txt).
build_page() {
  local objects=$out/.objects
  mkdir -p "$objects"
  # Configured every time: the folders may differ from the last build's.
  local log
  if ! log=$(cd "$root" && cmake --preset web -B "$objects" \
               -DFM_CORE_DIR="$deps/fm-core" -DZLIB_DIR="$deps/zlib" -DNATIVE_BUILD_DIR="$native" \
               -DPAGE_DIR="$out" 2>&1); then
    echo "$log" >&2
    exit 1
  fi
  cmake --build "$objects"
}

fetch_sources
build_core
build_zlib
say "FM cores: $deps/fm-core ($(stat -c %s "$deps/fm-core/lib/libadplug-fm.a") bytes)"
[ $deps_only -eq 1 ] && exit 0
native_parts
build_page
page_files=(index.html intro_page.js machine_worker.js sound_worklet.js intro.js intro.wasm)
total=0
for file in "${page_files[@]}"; do total=$((total + $(stat -c %s "$out/$file"))); done
say "page: $out ($((total / 1024)) KB: ${page_files[*]})"
say "one file: $out/korvel.html ($(($(stat -c %s "$out/korvel.html") / 1024)) KB); for a static host, as an app:" \
    "$out/korvel-web.zip ($(($(stat -c %s "$out/korvel-web.zip") / 1024)) KB)"
