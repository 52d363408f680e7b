#!/usr/bin/env bash
# The layers' arrows point one way: the program takes nothing of the machine
# but machine/machine.h; inside machine/, window/ and web/ -> run/ -> outputs/ ->
# monitor/ -> pc/, and no output includes another (output_file.h is the
# writer they share, message_name.h the name their messages begin with: not outputs).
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
rule machine/pc -- 'machine/(monitor|outputs|run|window|web)/' 'the emulated PC knows no host and writes no run file'
rule machine/monitor -- 'machine/(outputs|run|window|web)/' 'the monitor knows only the PC'
rule machine/outputs -- 'machine/(run|window|web)/' 'the outputs know nothing of the run or its hosts'
rule machine/run -- 'machine/(window|web)/' 'the run knows its host only through the host table'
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
