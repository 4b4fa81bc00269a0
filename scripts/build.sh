#!/usr/bin/env bash
# Configures and builds the project.
#   scripts/build.sh release   -> build/       (optimised; the program in build/bin/)
#   scripts/build.sh test      -> build-test/  (Debug, AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors;
#                                               with build-win/ beside it, the Windows end-to-end runs too)
#   scripts/build.sh windows   -> build-win/   (the Windows program and its tests, cross-built with mingw-w64;
#                                               needs scripts/install-windows-deps.sh first)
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
    # With a Windows build beside it, the suite also runs the Windows
    # program end to end under Wine.
    windows=()
    if [ -d build-win ]; then windows=(-DQEL_WINDOWS_BUILD_DIR="$PWD/build-win"); fi
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON -DQEL_WERROR=ON "${windows[@]}" >/dev/null
    cmake --build build-test -j "$jobs"
    ;;
  windows)
    cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DQEL_WERROR=ON >/dev/null
    cmake --build build-win -j "$jobs"
    ;;
  *)
    echo "usage: $0 [release|test|windows]" >&2
    exit 2
    ;;
esac
