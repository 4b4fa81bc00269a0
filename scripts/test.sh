#!/usr/bin/env bash
# Installs what the project needs, builds the Windows program and the Linux
# sanitizer test build, and runs every test: the Linux suite (with the
# Windows program's end-to-end runs under Wine), the Windows unit tests under
# Wine, and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --windows
bash scripts/build.sh windows
bash scripts/build.sh test
cd build-test

# Runs the Linux suite. A failure that is only LeakSanitizer's tracer
# crashing at a process's exit gets the failed tests run once more; any
# other failure stands.
run_linux_suite() {
  ctest --output-on-failure -j "$(nproc)" --timeout 600 && return 0
  [ -z "$(awk -f ../scripts/real-failures.awk Testing/Temporary/LastTest.log)" ] || return 1
  echo "Every failure above was LeakSanitizer's own tracer crashing, not a finding: running those tests again."
  ctest --rerun-failed --output-on-failure --timeout 600
}

if ! run_linux_suite; then
  echo "Why the failed tests failed:"
  awk -f ../scripts/failure-digest.awk Testing/Temporary/LastTest.log
  exit 1
fi
cd ..
bash scripts/test-windows.sh
bash scripts/fuzz.sh --seconds 30
