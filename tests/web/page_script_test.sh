#!/usr/bin/env bash
# The page script's modules under node --test: the sound queue, the key table
# and the machine's clock, with the constants module the build wrote from the
# machine's headers. The modules import each other by file name, so they go
# into one scratch folder beside the tests.
#   tests/web/page_script_test.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
constants=$1/generated/page_constants.mjs
[ -f "$constants" ] || { echo "page_script_test: no $constants (build the target page_constants_module)" >&2; exit 1; }
command -v node >/dev/null || { echo "page_script_test: skipped: no node"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$root"/machine/web/page/*.mjs "$constants" "$root"/tests/web/page/*.test.mjs "$scratch/"
cd "$scratch"
node --test ./*.test.mjs
