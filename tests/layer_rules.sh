#!/usr/bin/env bash
# The layers' arrows point one way: the program takes nothing of the machine
# but machine/machine.h; inside machine/, window/ and web/ -> run/ -> outputs/ ->
# monitor/ -> pc/ (the recording, machine/recording/, beside the outputs: run/ -> recording/ ->
# outputs/ and monitor/), and no output includes another (output_file.h is the
# writer they share, message_name.h the name their messages begin with: not outputs).
# The platform layer (machine/platform/) is below them all and includes none of
# them; what differs between the systems is in its posix/ and windows/ files and
# in the few whole files the Windows build takes in place of others (NAME_windows.cpp,
# machine/window/windows_desktop.cpp): no other file asks which system it is
# built for, or includes a system's own header (<windows.h>, the X11 headers).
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
system_file='^(machine/platform/(posix|windows)/|machine/[a-z]+/[a-z_]+_windows\.cpp|machine/window/(windows_desktop|x_errors|x_display|desktop_lights|screensaver)\.cpp|tests/windows/)'
hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif).*(_WIN32|_WIN64|__linux|__APPLE__|__unix|__MINGW|_MSC_VER|__EMSCRIPTEN__|WIN32)' \
         machine show render music keyboard tests/unit tests/support tools --include='*.cpp' --include='*.h')
if [ -n "$hits" ]; then
  echo "layer rule broken: a shared file asks which system it is built for (the platform layer holds what differs)"
  echo "$hits"
  broken=1
fi
hits=$(grep -rnE '#include <(windows\.h|X11/)' machine tests/unit tests/support --include='*.cpp' --include='*.h' | grep -vE "$system_file")
if [ -n "$hits" ]; then
  echo "layer rule broken: a shared file includes a system's own header (the platform layer holds what differs)"
  echo "$hits"
  broken=1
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
