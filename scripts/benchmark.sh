#!/usr/bin/env bash
# Prints the whole program's figures against the curl command-line tool on
# the same local nginx (not a test): start to first request, many small
# listed files against curl -K, visual against non-visual runs, and one
# listed file of 512 MiB; see benchmarks/program/program_benchmark.cc.
#   bash scripts/benchmark.sh [--rounds N] [--files N,N,...] [--visual-files N] [--size-mib N]
# With "local-settings" first it prints instead how long a local INI of 1,
# 10 and 100 MB (or of the sizes given, in MB) takes to load, to look up
# every name in, to have values set by the file loop, and to save; and
# beside it the same for a file of that size whose every line has one name.
#   bash scripts/benchmark.sh local-settings [MB ...]
# With "patch" first it prints instead, for each pair of real builds given
# (an earlier and a newer build of one file), the bytes fetched, the time
# and the peak memory of an update through nginx limited to 1 MiB/s, with
# the patch that vtx-sign makes against the whole file (the Windows
# program under Wine too when build-win is there); see
# benchmarks/patch/patch_benchmark.cc.
#   bash scripts/benchmark.sh patch [--rounds N] EARLIER NEWER [EARLIER NEWER ...]
set -euo pipefail
cd "$(dirname "$0")/.."

target=program_benchmark
if [[ "${1:-}" == local-settings ]]; then
  target=local_settings_benchmark
  shift
elif [[ "${1:-}" == patch ]]; then
  target=patch_benchmark
  shift
fi

bash scripts/install-deps.sh
# With a Windows build beside it, the large download is measured with the
# Windows program under Wine too.
windows=()
if [ -d build-win ]; then windows=(-DQEL_WINDOWS_BUILD_DIR="$PWD/build-win"); fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${windows[@]}" >/dev/null
cmake --build build -j "$(nproc)" --target "$target" >/dev/null
exec "./build/bin/$target" "$@"
