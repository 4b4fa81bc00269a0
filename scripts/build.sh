#!/usr/bin/env bash
# Configures and builds the project.
#   scripts/build.sh release   -> build/       (optimised; the program in build/bin/)
#   scripts/build.sh test      -> build-test/  (Debug, AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors)
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-release}"
jobs="$(nproc)"
case "$mode" in
  release)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j "$jobs"
    ;;
  test)
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON -DQEL_WERROR=ON >/dev/null
    cmake --build build-test -j "$jobs"
    ;;
  *)
    echo "usage: $0 [release|test]" >&2
    exit 2
    ;;
esac
