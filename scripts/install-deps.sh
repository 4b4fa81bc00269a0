#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run its demo.
# Idempotent: when everything is present it changes nothing and makes no network call.
#   --windows  also what the Windows program needs (scripts/install-windows-deps.sh:
#              the mingw-w64 cross compilers, Wine, and libraries built for Windows)
set -euo pipefail
cd "$(dirname "$0")/.."
windows=false
if [ "${1:-}" = "--windows" ]; then windows=true; fi

PACKAGES=(
  build-essential cmake pkg-config git
  libcurl4-openssl-dev libssl-dev openssl
  libzstd-dev zstd
  qt6-base-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-dev llvm
  libcpp-httplib-dev
  nginx tinyproxy
  xvfb xdotool x11-apps imagemagick
  curl
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

install_windows_deps() {
  if $windows; then bash scripts/install-windows-deps.sh; fi
}

if [ "${#missing[@]}" -eq 0 ]; then
  install_windows_deps
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
# Tests start their own nginx and tinyproxy on free ports; the system services are not needed.
for svc in nginx tinyproxy; do
  if command -v systemctl >/dev/null 2>&1; then $SUDO systemctl disable --now "$svc" >/dev/null 2>&1 || true; fi
  $SUDO service "$svc" stop >/dev/null 2>&1 || true
done
install_windows_deps
