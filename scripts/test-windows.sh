#!/usr/bin/env bash
# Runs the Windows program's unit tests (build-win/, from scripts/build.sh
# windows) under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

# The whole run sees one X display of its own: the view's tests open real
# windows, and Wine's desktop, which the first program of a server makes,
# must be made on a display or it refuses every window after.
if [ -z "${QEL_WINDOWS_TEST_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" env QEL_WINDOWS_TEST_DISPLAY=1 bash "$0" "$@"
fi

# One Wine server for the whole run, ending a minute after the last program.
# Any server left by earlier runs is ended first: one that is on its way out
# when a program connects drops that program, and its desktop may have no
# display. Then one program runs first: without it test discovery stalls,
# as Wine's background processes keep the first program's output open.
source scripts/windows-paths.sh
export WINEPREFIX="$QEL_WINEPREFIX"
wineserver=/usr/lib/wine/wineserver
bash scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1  # creates the prefix when missing
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
"$wineserver" -p60
bash scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1

cd build-win
if ! ctest --output-on-failure -j "$(nproc)" --timeout 300; then
  echo "Why the failed Windows tests failed:"
  awk -f ../scripts/failure-digest.awk Testing/Temporary/LastTest.log
  exit 1
fi
