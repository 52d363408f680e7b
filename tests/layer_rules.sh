#!/usr/bin/env bash
# The layers' arrows point one way: the program takes nothing of the machine
# but machine/machine.h; inside machine/, window/ and web/ -> run/ -> outputs/ ->
# monitor/ -> pc/ (the recording, machine/recording/, beside the outputs: run/ -> recording/ ->
# outputs/ and monitor/), and no output includes another (output_file.h is the
# writer they share, message_name.h the name their messages begin with: not outputs).
# The platform layer (machine/platform/) is below them all and includes none of
# them; what differs between the systems is in its posix/, windows/ and web/
# files and in the few whole files a system takes in place of others
# (NAME_posix.cpp, NAME_windows.cpp, NAME_web.cpp): no other file asks which
# system it is built for, or includes a system's own header (<windows.h>, the
# X11 headers).
#   tests/layer_rules.sh [SOURCE_DIR]
set -u
cd "${1:-$(dirname "$0")/..}" || exit 2
broken=0
# rule FOLDERS... -- PATTERN MESSAGE: no file of FOLDERS includes a machine header matching PATTERN.
rule() {
  local folders=() pattern message hits
  while [ "$1" != "--" ]; do folders+=("$1"); shift; done
  pattern=$2 message=$3
  hits=$(grep -rnE '#include "machine/' "${folders[@]}" 2>/dev/null | grep -E "$pattern")
  if [ -n "$hits" ]; then
    echo "layer rule broken: $message"
    echo "$hits"
    broken=1
  fi
}
hits=$(grep -rnE '#include "machine/' show render music keyboard | grep -v '#include "machine/machine.h"')
if [ -n "$hits" ]; then
  echo "layer rule broken: the program includes only machine/machine.h"
  echo "$hits"
  broken=1
fi
rule machine/pc -- 'machine/(monitor|outputs|recording|run|window|web)/' 'the emulated PC knows no host and writes no run file'
rule machine/monitor -- 'machine/(outputs|recording|run|window|web)/' 'the monitor knows only the PC'
rule machine/outputs -- 'machine/(recording|run|window|web)/' 'the outputs know nothing of the recording, the run or its hosts'
rule machine/recording -- 'machine/(run|window|web)/' 'the recording knows nothing of the run or its hosts: the run hands it frames and samples'
rule machine/run -- 'machine/(window|web)/' 'the run knows its host only through the host table'
rule machine/platform -- 'machine/(pc|monitor|outputs|recording|run|window|web)/' 'the platform layer is below every other'
# Files of one system: the platform's own, the Windows build's whole files, the X11 ones, and their tests.
system_file='^(machine/platform/(posix|windows|web)/|machine/web/|[a-z/]+/[a-z0-9_]+_(posix|windows|web)(_test)?\.(cpp|h)|tests/wine/)'
hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif).*(_WIN32|_WIN64|__linux|__APPLE__|__unix|__MINGW|_MSC_VER|__EMSCRIPTEN__|WIN32)' \
         machine show render music keyboard tests/unit tests/support tools --include='*.cpp' --include='*.h')
if [ -n "$hits" ]; then
  echo "layer rule broken: a shared file asks which system it is built for (the platform layer holds what differs)"
  echo "$hits"
  broken=1
fi
# A system's own headers: Win32's, X11's, emscripten's and POSIX's (those a
# compiler without them, as MSVC, lacks; <signal.h> is the C library's).
system_header='#include <(windows\.h|winsock2?\.h|io\.h|direct\.h|shlobj\.h|X11/|emscripten[/.]|unistd\.h|fcntl\.h|dirent\.h|strings\.h|pthread\.h|poll\.h|spawn\.h|dlfcn\.h|termios\.h|pwd\.h|sys/[a-z_]+\.h)'
hits=$(grep -rnE "$system_header" machine show render music keyboard tests/unit --include='*.cpp' --include='*.h' |
         grep -vE "$system_file")
if [ -n "$hits" ]; then
  echo "layer rule broken: a shared file includes a system's own header (the platform layer holds what differs; a file of one system says so in its name: NAME_posix.cpp, NAME_windows.cpp, NAME_web.cpp)"
  echo "$hits"
  broken=1
fi
# A file of one system has a twin for each other system, never an unmarked one
# (a page's stand-in, NAME_web.cpp, takes the place of the file every other system shares).
for file in $(find machine -name '*_windows.cpp' | sort); do
  twin=${file%_*}.cpp
  if [ -e "$twin" ]; then
    echo "layer rule broken: $twin has a system's twin ($file) but does not say its own system (${twin%.cpp}_posix.cpp)"
    broken=1
  fi
done
# No two parts of the run use each other (a circle): one of them is two concerns.
for file in machine/run/*.cpp; do
  own=$(basename "${file%.cpp}")
  for used in $(grep -oE '#include "machine/run/[a-z_]+\.h"' "$file" | sed -E 's|.*/([a-z_]+)\.h"|\1|'); do
    [ "$used" = "$own" ] || [ ! -f "machine/run/$used.cpp" ] && continue
    if grep -qE "#include \"machine/run/$own\.h\"" "machine/run/$used.cpp"; then
      echo "layer rule broken: machine/run/$own.cpp and machine/run/$used.cpp use each other"
      broken=1
    fi
  done
done
# Each folder lists its own files: no CMake file adds to, takes from or sets the
# sources of a target another file defines.
for file in $(find . -path ./build -prune -o -path './build-*' -prune -o -path ./.same-runs -prune -o \
                -path ./tests/web/node_modules -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) -print | sort); do
  own=$(grep -oE '^[[:space:]]*add_(library|executable)\([A-Za-z0-9_]+' "$file" | sed -E 's/.*\(//')
  for target in $(grep -oE '(target_sources|set_target_properties|get_target_property)\([A-Za-z0-9_]+( [A-Za-z0-9_]+)?' "$file" |
                    sed -E 's/^get_target_property\([A-Za-z0-9_]+ /(/; s/.*\(//' | sort -u); do
    # Properties that are no list of sources: a program's name, its folder, its link's dependencies.
    if grep -qE "(target_sources\($target|(set_target_properties|get_target_property)\(($target|[A-Za-z0-9_]+ $target) .*SOURCES)" "$file" &&
       ! grep -qx "$target" <<<"$own"; then
      echo "layer rule broken: ${file#./} edits the sources of $target, which another folder lists"
      broken=1
    fi
  done
done
# The song file's name has its one home in CMakeLists.txt (INTRO_SONG_FILE): the
# other CMake files say that, and the scripts read the build's (tools/song_name.sh).
song=$(sed -nE 's/^set\(INTRO_SONG_FILE ([^ )]+)\)/\1/p' CMakeLists.txt)
if [ -z "$song" ]; then
  echo "layer rule broken: CMakeLists.txt sets no INTRO_SONG_FILE, the song file's name"
  broken=1
else
  hits=$(grep -rniF --include='*.sh' --include='*.py' -- "$song" tools build.sh play.sh test.sh 2>/dev/null |
           grep -vE '^[^:]+:[0-9]+:[[:space:]]*#')
  if [ -n "$hits" ]; then
    echo "layer rule broken: a script spells the song file's name (it reads the build's, tools/song_name.sh)"
    echo "$hits"
    broken=1
  fi
  hits=$(grep -rniF --include='CMakeLists.txt' --include='*.cmake' -- "$song" machine show render music keyboard tests tools \
           cmake bench fuzz packaging install.cmake 2>/dev/null | grep -vE '^[^:]+:[0-9]+:[[:space:]]*#')
  if [ -n "$hits" ]; then
    echo "layer rule broken: a CMake file spells the song file's name (INTRO_SONG_FILE says it)"
    echo "$hits"
    broken=1
  fi
fi
for file in machine/outputs/*.cpp machine/outputs/*.h; do
  own=$(basename "${file%.*}")
  # An output's own parts (recorder_container.h of the recorder) are its own, and a part knows its output.
  hits=$(grep -nE '#include "machine/outputs/' "$file" | grep -vE "outputs/($own|${own%%_*}|${own%%_*}_[a-z_]+|output_file|message_name)\.h")
  if [ -n "$hits" ]; then
    echo "layer rule broken: $file includes another output"
    echo "$hits"
    broken=1
  fi
done
exit "$broken"
