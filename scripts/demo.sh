#!/usr/bin/env bash
# The README's first command: installs what the project needs, builds the
# program and the demo driver (release, into build/), and runs the demo: a
# demo installation in a temporary folder, updated by the program from a
# local update server, reported to the reference support server.
# Visual when a display is there; `bash scripts/demo.sh --non-visual` forces
# a run without a window.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target qel_demo
exec ./build/bin/qel_demo "$@"
