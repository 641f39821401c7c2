#!/bin/sh
# Builds the filter file reader's libFuzzer target with clang and runs it for a while.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=${TMPDIR:-/tmp}/fuzz_filfile
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined "$here/fuzz_filfile.cpp" "$here/../filfile.cpp" -o "$out"
mkdir -p "$out.corpus"
exec "$out" -max_total_time="${1:-60}" "$out.corpus" "$here/corpus/filfile"
