#!/usr/bin/env bash
# Builds the song fuzzer with clang (libFuzzer, AddressSanitizer, UBSan) into
# its own folder and runs it for a few seconds from the tune and the small
# songs of fuzz/corpus as its seeds. Everything the run makes stays in that
# folder: the corpus, the song file's scratch folder, and the input of a crash.
#   fuzz/run_fuzzer.sh BUILD_DIR SECONDS SEED_FILE [LIBFUZZER_OPTION...]
# Options after the seed go to the fuzzer and win over the ones set here.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build_dir=$(cd "$1" && pwd)
seconds=${2:-5}
seed=$(realpath "$3")
shift 3
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DINTRO_FUZZ=ON -DBUILD_TESTING=OFF \
  -DINTRO_SANITIZE=fuzzer-no-link,address,undefined >/dev/null
cmake --build "$build_dir" --target song_fuzzer >/dev/null
corpus="$build_dir/corpus"
mkdir -p "$corpus"
cp "$seed" "$corpus/tune"
cp "$source_dir"/fuzz/corpus/* "$corpus/"
# The fuzzer makes the folder of its song file under TMPDIR and removes it when it ends.
scratch="$build_dir/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
# The largest song the loader reads whole is its 151 bytes of header and
# instruments and 20 patterns of 576 bytes. Left to itself libFuzzer keeps
# inputs to the size of the largest seed (the tune's 14 patterns) and lets
# that limit grow only slowly. Here it is one pattern more than the loader
# takes, from the first input on, so that inputs may grow to every count up
# to 20 and past it.
max_len=$((151 + 21 * 576))
cd "$build_dir"
TMPDIR="$scratch" exec ./song_fuzzer -max_len="$max_len" -len_control=0 -max_total_time="$seconds" -timeout=60 \
  -print_final_stats=1 -artifact_prefix="$build_dir/" "$@" "$corpus"
