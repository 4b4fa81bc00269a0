#!/usr/bin/env bash
# Prints the whole program's figures (not a test): the download of one
# listed 512 MiB file against the curl command-line tool on the same local
# nginx, the same download in a visual run (under Xvfb) against a
# non-visual one, and the time from start to the first request.
#   bash scripts/benchmark.sh [--size-mib N] [--repeat N]
# With "local-settings" first it prints instead how long a local INI of 1,
# 10 and 100 MB (or of the sizes given, in MB) takes to load, to look up
# every name in, to have values set by the file loop, and to save.
#   bash scripts/benchmark.sh local-settings [MB ...]
set -euo pipefail
cd "$(dirname "$0")/.."

target=program_benchmark
if [[ "${1:-}" == local-settings ]]; then
  target=local_settings_benchmark
  shift
fi

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target "$target" >/dev/null
exec "./build/bin/$target" "$@"
