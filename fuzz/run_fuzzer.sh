#!/usr/bin/env bash
# Builds the song fuzzer with clang (libFuzzer, AddressSanitizer, UBSan) into
# its own folder and runs it for a few seconds from the tune and the small
# songs of fuzz/corpus as its seeds.
#   fuzz/run_fuzzer.sh BUILD_DIR SECONDS SEED_FILE
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build_dir=$(cd "$1" && pwd)
seconds=${2:-5}
seed=$(realpath "$3")
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DINTRO_FUZZ=ON -DBUILD_TESTING=OFF \
  -DINTRO_SANITIZE=fuzzer-no-link,address,undefined >/dev/null
cmake --build "$build_dir" --target song_fuzzer >/dev/null
corpus="$build_dir/corpus"
mkdir -p "$corpus"
cp "$seed" "$corpus/tune"
cp "$source_dir"/fuzz/corpus/* "$corpus/"
cd "$build_dir"
exec ./song_fuzzer -max_total_time="$seconds" -timeout=60 -print_final_stats=1 "$corpus"
