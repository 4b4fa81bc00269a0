#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's Wine prefix, created on
# first use, without Wine's Mono and Gecko prompts or its debug output.
# The prefix: scripts/windows-paths.sh.
set -euo pipefail
source "$(dirname "$0")/windows-paths.sh"
export WINEPREFIX="$QEL_WINEPREFIX"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 </dev/null
  # Windows drawn by Wine itself: with no window manager (Xvfb) a managed
  # window takes two seconds to hide.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null
  /usr/lib/wine/wineserver -w
fi
exec "$wine" "$@"
