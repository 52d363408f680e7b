#!/usr/bin/env bash
# tests/layer_rules.sh against a copy of the tree with one rule broken a row:
# the copy as it is passes, and each row fails with its rule's words.
#   tests/layer_rules_test.sh SOURCE_DIR
set -u
source=$(cd "${1:-$(dirname "$0")/..}" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/layer-rules-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0

# A fresh copy of what the rules read: the sources and the CMake files.
fresh() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree"
  (cd "$source" && git ls-files -z --cached --others --exclude-standard -- machine show render music keyboard tests/unit \
     tests/support tools cmake CMakeLists.txt '*CMakeLists.txt' '*.cmake' | tar --null -T - -c) | tar -x -C "$scratch/tree"
}

# row NAME WORDS COMMAND...: COMMAND breaks the copy (run in it); the rules must fail saying WORDS.
row() {
  local name=$1 words=$2 said
  shift 2
  fresh
  (cd "$scratch/tree" && eval "$@")
  said=$("$source/tests/layer_rules.sh" "$scratch/tree" 2>&1)
  if [ $? -eq 0 ] || ! grep -qF -- "$words" <<<"$said"; then
    echo "FAIL $name: expected the rules to fail with \"$words\"; they said:"
    echo "$said"
    failed=1
  else
    echo "ok   $name"
  fi
}

fresh
if ! said=$("$source/tests/layer_rules.sh" "$scratch/tree" 2>&1); then
  echo "FAIL the tree as it is breaks a rule:"
  echo "$said"
  exit 1
fi
echo "ok   the tree as it is"

row "the program includes a machine header" "the program includes only machine/machine.h" \
  'echo "#include \"machine/pc/vga.h\"" >> show/closing.cpp'
row "an arrow pointing up" "the emulated PC knows no host" \
  'echo "#include \"machine/run/run.h\"" >> machine/pc/timer.cpp'
row "a shared file asks its system" "asks which system it is built for" \
  'printf "#ifdef _WIN32\n#endif\n" >> machine/run/sound.cpp'
row "a POSIX header in a shared file" "includes a system's own header" \
  'echo "#include <unistd.h>" >> machine/pc/timer.cpp'
row "a sys/ header in a shared file" "includes a system's own header" \
  'echo "#include <sys/stat.h>" >> machine/run/run.cpp'
row "a Win32 header in a shared file" "includes a system's own header" \
  'echo "#include <windows.h>" >> machine/monitor/display.cpp'
row "an X11 file without its system" "includes a system's own header" \
  'echo "#include <X11/Xlib.h>" > machine/window/desktop_bell.cpp'
row "a Windows file beside an unmarked twin" "does not say its own system" \
  'echo "// the WAV on Windows" > machine/outputs/wav_file_windows.cpp'
row "a folder adding to another's list" "edits the sources of intro_pc" \
  'echo "target_sources(intro_pc PRIVATE ../run/sound.cpp)" >> machine/run/CMakeLists.txt'
row "a folder taking from another's list" "edits the sources of intro_outputs" \
  'printf "get_target_property(S intro_outputs SOURCES)\nset_target_properties(intro_outputs PROPERTIES SOURCES \"\${S}\")\n" >> machine/web/CMakeLists.txt'
row "two parts of the run using each other" "use each other" \
  'echo "#include \"machine/run/run.h\"" >> machine/run/sound.cpp'
row "a script spelling the song file's name" "spells the song file's name" \
  'echo "cp build/Tarvole.miv \"\$work/\"" >> tools/make_animation.sh'
row "a CMake file spelling the song file's name" "a CMake file spells the song file's name" \
  'echo "install(FILES TARVOLE.MIV DESTINATION share)" >> machine/run/CMakeLists.txt'
exit "$failed"
