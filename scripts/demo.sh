#!/usr/bin/env bash
# Installs what the project needs, builds the program and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh release
./build/bin/VantrellExpressUpdater "$@"
