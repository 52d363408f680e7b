#!/usr/bin/env bash
# The programs' icon: a Windows .ico made of the desktop's PNG icons, each
# kept whole as one of its pictures (Windows reads PNG pictures in an icon
# since Vista, and picks the size it needs).
#   packaging/windows/make_icon.sh OUT.ico PNG...
set -euo pipefail
out=$1
shift
# Little-endian bytes of a number, as printf escapes.
bytes() {
  local value=$1 count=$2 text=""
  for ((i = 0; i < count; i++)); do
    text+=$(printf '\\x%02x' $(((value >> (8 * i)) & 255)))
  done
  printf "$text"
}
# A PNG's width and height: its header's two big-endian words after "IHDR".
dimension() { od -An -tu1 -j "$2" -N4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'; }
{
  bytes 0 2; bytes 1 2; bytes $# 2
  offset=$((6 + 16 * $#))
  for png in "$@"; do
    [ "$(head -c 4 "$png" | tail -c 3)" = PNG ] || { echo "make_icon: $png is no PNG file" >&2; exit 1; }
    width=$(dimension "$png" 16) height=$(dimension "$png" 20)
    [ "$width" -le 256 ] && [ "$height" -le 256 ] || { echo "make_icon: $png is larger than 256 pixels" >&2; exit 1; }
    size=$(stat -c %s "$png")
    # 256 is written 0; no palette; one plane of 32 bits.
    bytes $((width & 255)) 1; bytes $((height & 255)) 1; bytes 0 1; bytes 0 1; bytes 1 2; bytes 32 2
    bytes "$size" 4; bytes "$offset" 4
    offset=$((offset + size))
  done
  cat "$@"
} > "$out.partial"
mv "$out.partial" "$out"
