#!/usr/bin/env bash
# Prints the fault matrix: the optimised program, on a fresh demo
# installation per scenario, against servers that misbehave over http and
# https (resets, early closes, conflicting lengths, bad chunking, drips,
# stalls, refusing proxies, bad certificates, oversize answers), two copies
# at once and kills at random moments; one row per scenario with its
# outcome, corrupted and stray files, wrong programs run, alerts and time.
# Exit status 0 when every row is clean.
#   bash scripts/faults.sh [--kills N] [--slack SECONDS] [--seed N] [--only TEXT] [--details]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target qel_fault_matrix >/dev/null
exec ./build/bin/qel_fault_matrix "$@"
