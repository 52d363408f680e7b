#!/usr/bin/env bash
# Checks that the FM core built for the web (tools/build_web.sh) plays exactly
# as Debian's native libadplug does: tests/web/fm_parity.cpp is built natively
# and with emcc, both render the same 20 s register stream, and the samples are
# compared one by one (the WebAssembly build runs under node).
#
#   tests/web/fm_parity.sh [--build-only] [OUT_DIR]
#
# OUT_DIR (default build-web/fm-parity) receives the programs:
#   fm_parity_native               native, against libadplug
#   fm_parity_node.js/.wasm        WebAssembly for node
#   www/fm_parity_web.js/.wasm     WebAssembly for a page: createFmParity()
#                                  resolves to a module whose _parity_checksum()
#                                  is the CRC-32 of the samples' bytes
# --build-only builds them and stops. Exit codes: 0 identical, 1 different or
# a failure, 77 skipped (no emcc here: tools/setup.sh --web installs it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

build_only=0
if [ "${1:-}" = "--build-only" ]; then build_only=1; shift; fi
out=${1:-$root/build-web/fm-parity}

say() { echo "fm_parity: $*" >&2; }

if ! command -v emcc >/dev/null; then
  say "skipped: emcc is not installed (tools/setup.sh --web installs it)"
  exit 77
fi
if ! command -v node >/dev/null; then
  say "skipped: node is not installed (tools/setup.sh --web installs it)"
  exit 77
fi

"$root/tools/build_web.sh" --deps
core=${WEB_DEPS_DIR:-$root/build-web-deps}/fm-core
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

src=$here/fm_parity.cpp
lib=$core/lib/libadplug-fm.a
mkdir -p "$out/www"
fresh() { # built after its source, the core and this script
  [ -f "$1" ] && [ "$1" -nt "$src" ] && [ "$1" -nt "$lib" ] && [ "$1" -nt "${BASH_SOURCE[0]}" ]
}

flags=(-O2 -std=c++20 -Wall -Wextra)
if ! fresh "$out/fm_parity_native"; then
  # shellcheck disable=SC2046
  c++ "${flags[@]}" "$src" $(pkg-config --cflags --libs adplug) -o "$out/fm_parity_native"
fi
web=("${flags[@]}" -isystem "$core/include" "$src" "$lib")
if ! fresh "$out/fm_parity_node.js"; then
  # node: files through the host's file system; the module compiled at once,
  # since this emscripten's asynchronous start fetches files by URL, which
  # node cannot.
  em++ "${web[@]}" -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 \
    -o "$out/fm_parity_node.js"
fi
if ! fresh "$out/www/fm_parity_web.js"; then
  em++ "${web[@]}" -DFM_PARITY_NO_MAIN -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createFmParity \
    -sINVOKE_RUN=0 -sEXPORTED_FUNCTIONS=_parity_checksum \
    -o "$out/www/fm_parity_web.js"
fi
[ $build_only -eq 1 ] && exit 0

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
native_line=$("$out/fm_parity_native" "$scratch/native.raw")
wasm_line=$(node "$out/fm_parity_node.js" "$scratch/wasm.raw")
say "native:      $native_line"
say "WebAssembly: $wasm_line"

python3 - "$scratch/native.raw" "$scratch/wasm.raw" <<'EOF'
import array, sys
def samples(path):
    a = array.array("h")
    with open(path, "rb") as f:
        a.frombytes(f.read())
    if sys.byteorder == "big":
        a.byteswap()
    return a
native, wasm = samples(sys.argv[1]), samples(sys.argv[2])
if len(native) != len(wasm):
    print(f"fm_parity: FAIL: {len(native)} native samples, {len(wasm)} WebAssembly samples")
    sys.exit(1)
if not any(native):
    print("fm_parity: FAIL: the native samples are all silence")
    sys.exit(1)
diffs = [i for i, (a, b) in enumerate(zip(native, wasm)) if a != b]
if not diffs:
    print(f"fm_parity: identical: {len(native)} samples at 49,716 Hz, sample for sample")
    sys.exit(0)
worst = max(diffs, key=lambda i: abs(native[i] - wasm[i]))
print(f"fm_parity: FAIL: {len(diffs)} of {len(native)} samples differ, the first at {diffs[0]}; "
      f"the largest difference is {abs(native[worst] - wasm[worst])} at sample {worst} "
      f"({native[worst]} native, {wasm[worst]} WebAssembly)")
sys.exit(1)
EOF
