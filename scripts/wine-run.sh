#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's Wine prefix, created on
# first use, without Wine's Mono and Gecko prompts or its debug output.
#   QEL_WINEPREFIX  the prefix (default: wine/ in the Windows dependencies' cache,
#                   $QEL_WINDOWS_DEPS or ~/.cache/vantrell-windows-deps)
set -euo pipefail
export WINEPREFIX="${QEL_WINEPREFIX:-${QEL_WINDOWS_DEPS:-$HOME/.cache/vantrell-windows-deps}/wine}"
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
