#!/usr/bin/env bash
# Where the Windows build's dependencies and Wine prefix live; every other
# script and the build ask this one.
#   QEL_WINDOWS_DEPS  the cache of libraries built for Windows (default: ~/.cache/vantrell-windows-deps)
#   QEL_WINEPREFIX    the Wine prefix the programs run in (default: wine/ in that cache)
# Sourced, it exports both; run as `windows-paths.sh deps|wineprefix`, it
# prints one (for CMake).
export QEL_WINDOWS_DEPS="${QEL_WINDOWS_DEPS:-$HOME/.cache/vantrell-windows-deps}"
export QEL_WINEPREFIX="${QEL_WINEPREFIX:-$QEL_WINDOWS_DEPS/wine}"

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1:-}" in
    deps) echo "$QEL_WINDOWS_DEPS" ;;
    wineprefix) echo "$QEL_WINEPREFIX" ;;
    *)
      echo "usage: $0 deps|wineprefix" >&2
      exit 2
      ;;
  esac
fi
