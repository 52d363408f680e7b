#!/usr/bin/env bash
# Makes the Windows installer (installer.nsi.in, as the build configured it)
# with makensis from the zip's folder: the lists of what it installs and of what
# its uninstaller removes are written from that folder's files, so that the two
# cannot differ and the uninstaller removes nothing it did not place. When the
# folder has the screensaver, korvel.scr, the system's folder gets its stand-in,
# STAND_IN (machine/platform/windows/saver_stand_in.cpp), stripped here.
#   packaging/windows/make_installer.sh STAGE SCRIPT OUT STAND_IN
set -euo pipefail
stage=$1 script=$2 out=$3 stand_in=$4
lists=$(dirname "$script")

# NSIS takes $ in a string as a variable, and a quote or a line's end would end
# the string: in a name, $ is doubled (quoted) and the others refused (usable).
usable() {
  case $1 in
    *'"'* | *$'\n'*) echo "make_installer: a name the installer's script cannot hold: $1" >&2; exit 1 ;;
  esac
}
# A string of the script: PREFIX, the script's own words ($INSTDIR), and NAME.
quoted() { printf '"%s%s"' "$1" "${2//\$/\$\$}"; }

install=$lists/install.nsh
uninstall=$lists/uninstall.nsh
saver=()
if [ -f "$stage/korvel.scr" ]; then
  mkdir -p "$lists/system"
  cp "$stand_in" "$lists/system/korvel.scr"
  x86_64-w64-mingw32-strip "$lists/system/korvel.scr"
  # The installer keeps the files' times: the build's (tools/build_windows.sh), else the stand-in's.
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then touch -d "@$SOURCE_DATE_EPOCH" "$lists/system/korvel.scr"
  else touch -r "$stand_in" "$lists/system/korvel.scr"; fi
  saver=(-DSAVER="${lists//\$/\$\$}/system/korvel.scr")
fi
{
  echo 'SetOutPath "$INSTDIR"'
  current=.
  while IFS= read -r path; do
    path=${path#./}
    usable "$path"
    folder=$(dirname "$path") file=$(basename "$path")
    windows=
    [ "$folder" = . ] || windows=\\${folder//\//\\}
    if [ "$folder" != "$current" ]; then
      echo "SetOutPath $(quoted '$INSTDIR' "$windows")"
      current=$folder
    fi
    echo "File $(quoted "" "$stage/$path")"
    echo "Delete $(quoted '$INSTDIR' "$windows\\$file")" >&3
  done < <(cd "$stage" && find . -type f | LC_ALL=C sort)
  echo 'SetOutPath "$INSTDIR"'
  # The folders below the program's, deepest first, once empty.
  while IFS= read -r folder; do
    folder=${folder#./}
    echo "RMDir $(quoted '$INSTDIR' "\\${folder//\//\\}")" >&3
  done < <(cd "$stage" && find . -mindepth 1 -type d | LC_ALL=C sort -r)
} >"$install" 3>"$uninstall"

mkdir -p "$out"
# The folders' names go into the script's strings as the files' names do.
usable "$stage$lists$out"
makensis -NOCD -V2 -WX -INPUTCHARSET UTF8 -DSTAGE="${stage//\$/\$\$}" -DLISTS="${lists//\$/\$\$}" -DOUT="${out//\$/\$\$}" \
  "${saver[@]}" "$script"
