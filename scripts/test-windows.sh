#!/usr/bin/env bash
# Runs the Windows program's unit tests (build-win/, from scripts/build.sh
# windows) under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

# One Wine server for the whole run (it ends a minute after the last
# program; one already running serves too), and one program run first:
# without it test discovery stalls, as Wine's background processes keep the
# first program's output open.
export WINEPREFIX="${QEL_WINEPREFIX:-${QEL_WINDOWS_DEPS:-$HOME/.cache/vantrell-windows-deps}/wine}"
/usr/lib/wine/wineserver -p60 2>/dev/null || true
bash scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1

# The view's tests open real windows: the run gets one X display of its own.
cd build-win
if ! xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" ctest --output-on-failure -j "$(nproc)" --timeout 300; then
  echo "Why the failed Windows tests failed:"
  awk -f ../scripts/failure-digest.awk Testing/Temporary/LastTest.log
  exit 1
fi
