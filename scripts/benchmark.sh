#!/usr/bin/env bash
# Prints the whole program's figures (not a test): the download of one
# listed 512 MiB file against the curl command-line tool on the same local
# nginx, the same download in a visual run (under Xvfb) against a
# non-visual one, and the time from start to the first request.
#   bash scripts/benchmark.sh [--size-mib N] [--repeat N]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target program_benchmark >/dev/null
exec ./build/bin/program_benchmark "$@"
