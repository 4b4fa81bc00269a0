#!/usr/bin/env bash
# Installs what the project needs, builds the sanitizer test build and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh test
cd build-test
if ! ctest --output-on-failure -j "$(nproc)" --timeout 600; then
  echo "Why the failed tests failed:"
  awk -f ../scripts/failure-digest.awk Testing/Temporary/LastTest.log
  exit 1
fi
bash ../scripts/fuzz.sh --seconds 30
