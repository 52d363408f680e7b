#!/usr/bin/env bash
# The installer under wine, in the suite's prefix (run through under_wine.sh):
# a silent install (over an earlier one, which goes first) puts the zip's files in Program Files (and, when the build
# made the screensaver, its stand-in in the system's folder), the Start menu
# entry and the entry of Apps & features; the installed program, and the
# screensaver through its stand-in, started from another folder, play with
# their song and write the same WAV as this build; the silent uninstall that
# entry names removes every file, key and entry it placed, and nothing else.
#   tests/wine/installer_test.sh BUILD
set -uo pipefail
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
out=$build/windows
# Wine would copy the Start menu entry into the desktop's menus of this machine's user.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
drive=$WINEPREFIX/drive_c
folder="$drive/Program Files/KORVEL"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/KORVEL.lnk"
saver=$drive/windows/system32/korvel.scr
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\korvel'
settings='HKLM\Software\Korvel'
scratch=$(mktemp -d)
failed=0
fail() {
  echo "installer: $*" >&2
  failed=1
}
# A key's value as `reg query` prints it ("    NAME    REG_TYPE    VALUE"); empty when missing.
value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
installed() { [ -e "$folder/uninstall.exe" ] || wine reg query "$entry" >/dev/null 2>&1; }
# The uninstaller runs from a copy of itself in the temporary folder and returns
# at once: its work is done when its folder and its entry are gone.
uninstall() {
  wine "C:\\Program Files\\KORVEL\\uninstall.exe" /S || return 1
  for _ in $(seq 600); do
    if [ ! -e "$folder/uninstall.exe" ] && ! wine reg query "$entry" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}
finish() {
  # The prefix is the suite's: a run that failed half way leaves it as it found it.
  if installed; then uninstall >/dev/null 2>&1; fi
  rm -rf "$scratch" "$folder" "$shortcut" "$saver"
  wine reg delete "$entry" /f >/dev/null 2>&1
  wine reg delete "$settings" /f >/dev/null 2>&1
  # The uninstallers' copies' folders, which Windows would remove at the next start.
  rm -rf "$drive"/users/*/Temp/~nsu*.tmp
}
trap finish EXIT

setup=$(ls "$out"/korvel-*-setup.exe 2>/dev/null | head -n 1)
stage=$(ls -d "$out"/korvel-*-windows-x64/ 2>/dev/null | head -n 1)
[ -n "$setup" ] && [ -n "$stage" ] || { echo "installer: no installer or zip folder in $out" >&2; exit 1; }
version=$(cat "$build/project/version.txt")
[ "$(basename "$setup")" = "korvel-$version-setup.exe" ] || fail "the installer is named $(basename "$setup"), not for version $version"
installed && { uninstall || echo "installer: an earlier run's install could not be removed" >&2; }

# An install over an earlier one, which had a file this one does not: that one's
# uninstaller goes first, so that the file is not left behind.
earlier=$scratch/earlier
mkdir -p "$earlier"
cp -a "$stage" "$earlier/stage"
echo "an earlier version's" >"$earlier/stage/licences/earlier.txt"
cp "$out/objects/installer/korvel.nsi" "$earlier/"
"$source/packaging/windows/make_installer.sh" "$earlier/stage" "$earlier/korvel.nsi" "$earlier" \
  "$out/objects/installer/korvel.scr" >/dev/null || exit 1
wine "$earlier/$(basename "$setup")" /S && [ -f "$folder/licences/earlier.txt" ] || fail "the earlier version did not install"

wine "$setup" /S || { echo "installer: the silent install ended with $?" >&2; exit 1; }

# The zip's files, each the same bytes, and nothing else but the uninstaller.
expected=$( (cd "$stage" && find . -type f; echo ./uninstall.exe) | LC_ALL=C sort)
found=$(cd "$folder" && find . -type f | LC_ALL=C sort)
[ "$found" = "$expected" ] || fail "Program Files holds $(echo $found), not $(echo $expected)"
while IFS= read -r file; do
  [ "$file" = ./uninstall.exe ] || cmp -s "$stage/$file" "$folder/$file" || fail "$file is not the zip's"
done <<<"$expected"
if [ -f "$stage/korvel.scr" ]; then
  cmp -s "$out/objects/installer/system/korvel.scr" "$saver" || fail "the screensaver's stand-in is not in the system's folder"
fi
grep -aq 'C:\\Program Files\\KORVEL\\korvel.exe' "$shortcut" 2>/dev/null || fail "no Start menu entry starts the program"

# The entry of Apps & features; its size, in KB, is what it installed.
bytes=$(find "$stage" -type f -printf '%s\n' | awk '{ sum += $1 } END { print sum }')
files=$(cd "$stage" && find . -type f | wc -l)
if [ -f "$stage/korvel.scr" ]; then
  bytes=$((bytes + $(stat -c %s "$out/objects/installer/system/korvel.scr"))) files=$((files + 1))
fi
size=$(($(value "$entry" EstimatedSize)))
[ $((size * 1024)) -ge "$bytes" ] && [ $((size * 1024)) -le $((bytes + files * 1024)) ] ||
  fail "EstimatedSize is $size KB for $bytes bytes"
publisher=$(head -n 1 "$source/COPYING" | sed 's/^Copyright ([cC]) [0-9, -]* //')
while IFS='|' read -r name expected; do
  [ "$(value "$entry" "$name")" = "$expected" ] || fail "$name is '$(value "$entry" "$name")', not '$expected'"
done <<EOF
DisplayName|KORVEL
DisplayVersion|$version
Publisher|$publisher
DisplayIcon|C:\\Program Files\\KORVEL\\korvel.exe,0
UninstallString|"C:\\Program Files\\KORVEL\\uninstall.exe"
QuietUninstallString|"C:\\Program Files\\KORVEL\\uninstall.exe" /S
NoModify|0x1
NoRepair|0x1
EOF
[ "$(value "$settings" InstallFolder)" = 'C:\Program Files\KORVEL' ] || fail "the screensaver's InstallFolder is not the program's"

# Started in a folder without the song, the installed program finds its own and
# writes the same sound as this build's program.
(cd "$scratch" && timeout 120 wine "C:\\Program Files\\KORVEL\\korvel.exe" --headless --frames 10 --wav installed.wav) ||
  fail "the installed program ended with $?"
(cd "$build" && ./intro --headless --frames 10 --wav "$scratch/native.wav" 2>/dev/null) || fail "this build's program failed"
wav=$scratch/installed.wav
if [ ! -s "$wav" ] || [ "$(head -c 4 "$wav")" != RIFF ] ||
   [ $(($(od -An -tu4 -j4 -N4 "$wav") + 8)) -ne "$(stat -c %s "$wav")" ]; then
  fail "the installed program's WAV is not whole"
fi
cmp -s "$wav" "$scratch/native.wav" || fail "the installed program's WAV differs from this build's"
# The stand-in starts the saver beside its DLLs and song, with the same arguments, and ends with its code.
if [ -f "$stage/korvel.scr" ]; then
  timeout 120 wine 'C:\windows\system32\korvel.scr' /s --headless --frames 10 --wav "$(winepath -w "$scratch/saver.wav")" ||
    fail "the screensaver through its stand-in ended with $?"
  cmp -s "$scratch/saver.wav" "$scratch/native.wav" || fail "the screensaver's WAV differs from this build's"
  timeout 120 wine 'C:\windows\system32\korvel.scr' /x 2>"$scratch/saver.txt"
  code=$?
  [ $code -eq 2 ] && grep -q ' not /x$' "$scratch/saver.txt" || fail "the stand-in gave $code and '$(cat "$scratch/saver.txt")' for /x"
fi

# The uninstaller Apps & features starts: everything it placed goes, a file of the user's stays.
echo mine >"$folder/keep.txt"
quiet=$(value "$entry" QuietUninstallString)
[ "$quiet" = '"C:\Program Files\KORVEL\uninstall.exe" /S' ] && uninstall || fail "the silent uninstall did not finish"
left=$(cd "$folder" 2>/dev/null && find . -mindepth 1 | LC_ALL=C sort)
[ "$left" = ./keep.txt ] || fail "the uninstaller left $(echo $left) beside the user's file"
[ ! -e "$shortcut" ] || fail "the Start menu entry is still there"
[ ! -e "$saver" ] || fail "the screensaver is still in the system's folder"
wine reg query "$entry" >/dev/null 2>&1 && fail "the entry of Apps & features is still there"
wine reg query "$settings" >/dev/null 2>&1 && fail "$settings is still there"
exit $failed
