#!/usr/bin/env bash
# Prepares the WebAssembly build: installs what is missing (tools/setup.sh --web),
# fetches Debian's source packages of AdPlug and libbinio once, and builds the
# FM chip's emulation (AdPlug's CEmuopl, MAME's YM3812 model: emuopl.cpp and
# fmopl.c) with emcc into a small static library. Everything lands in
# build-web-deps/ (or the folder named by WEB_DEPS_DIR) and is made only when
# it is missing:
#
#   build-web-deps/sources/       the .dsc files, tarballs and unpacked trees
#   build-web-deps/fm-core/include/adplug/{emuopl,opl,fmopl}.h
#   build-web-deps/fm-core/lib/libadplug-fm.a
#   build-web-deps/fm-core/VERSION   the source package version it was built from
#
# The sources come from the Debian mirror this system already uses, for its own
# suite, through a source list of our own in build-web-deps/apt/; the system's
# apt configuration is left alone. The version fetched is the one of the
# installed libadplug-dev, so the web build and the native build share one core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${WEB_DEPS_DIR:-$root/build-web-deps}

"$root/tools/setup.sh" --web

# emcc runs its JavaScript tools with node; Debian keeps their modules (acorn)
# in /usr/share/nodejs, which a node from elsewhere does not search.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

say() { echo "build_web: $*" >&2; }

source_version() { # the Debian source version behind an installed binary package
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

adplug_version=$(source_version libadplug-dev)
binio_version=$(source_version libbinio-dev)
[ -n "$adplug_version" ] || { say "libadplug-dev is not installed"; exit 1; }
[ -n "$binio_version" ] || { say "libbinio-dev is not installed"; exit 1; }
upstream() { local v=${1#*:}; echo "${v%-*}"; }
adplug_tree=$deps/sources/adplug-$(upstream "$adplug_version")
binio_tree=$deps/sources/libbinio-$(upstream "$binio_version")

apt_dir=$deps/apt
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=$(id -un)"
)

write_source_list() {
  local suite mirror keyring
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$suite" ] || { say "cannot tell this system's Debian suite"; exit 1; }
  mirror=$(apt-get indextargets --format '$(REPO_URI)' \
             "Codename: $suite" "Origin: Debian" "Target-Of: deb" | head -n 1)
  [ -n "$mirror" ] || { say "no Debian mirror for $suite in the system's sources"; exit 1; }
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  echo "deb-src [signed-by=$keyring] $mirror $suite main" > "$apt_dir/sources.list"
  say "source packages from $mirror $suite"
}

fetch_sources() {
  [ -d "$adplug_tree" ] && [ -d "$binio_tree" ] && return
  write_source_list
  apt-get "${apt_options[@]}" -qq update
  mkdir -p "$deps/sources"
  (cd "$deps/sources" &&
     apt-get "${apt_options[@]}" -qq source --download-only \
       "adplug=$adplug_version" "libbinio=$binio_version")
  # apt has checked every file against the suite's signed index; dpkg-source
  # checks them against the .dsc again, and its note that it cannot check the
  # uploader's signature (Debian's keyring of uploaders is not installed) is
  # shown only if unpacking fails.
  local dsc log
  log=$(mktemp)
  for dsc in "adplug_${adplug_version#*:}.dsc" "libbinio_${binio_version#*:}.dsc"; do
    if ! (cd "$deps/sources" && dpkg-source -x "$dsc") >"$log" 2>&1; then
      cat "$log" >&2; rm -f "$log"; exit 1
    fi
  done
  rm -f "$log"
}

build_core() {
  local core=$deps/fm-core
  if [ -f "$core/lib/libadplug-fm.a" ] && [ "$(cat "$core/VERSION" 2>/dev/null)" = "$adplug_version" ]; then
    return
  fi
  say "building the FM core from adplug $adplug_version with $(emcc --version | head -n 1)"
  rm -rf "$core"
  mkdir -p "$core/obj" "$core/lib" "$core/include/adplug"
  local src=$adplug_tree/src
  # The flags of Debian's own build of the library (without the hardening
  # flags that have no meaning for WebAssembly).
  emcc -O2 -Dstricmp=strcasecmp -c "$src/fmopl.c" -o "$core/obj/fmopl.o"
  em++ -O2 -Dstricmp=strcasecmp -c "$src/emuopl.cpp" -o "$core/obj/emuopl.o"
  emar rcs "$core/lib/libadplug-fm.a" "$core/obj/fmopl.o" "$core/obj/emuopl.o"
  cp "$src/emuopl.h" "$src/opl.h" "$src/fmopl.h" "$core/include/adplug/"
  rm -r "$core/obj"
  echo "$adplug_version" > "$core/VERSION"
}

fetch_sources
build_core
say "FM core: $deps/fm-core ($(stat -c %s "$deps/fm-core/lib/libadplug-fm.a") bytes)"
