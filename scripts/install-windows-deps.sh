#!/usr/bin/env bash
# Installs the mingw-w64 cross compilers and Wine, builds OpenSSL, libcurl,
# libzstd and googletest for 64-bit Windows from Debian's own sources into a cache
# outside the source tree (Debian ships none of them built for mingw), and
# makes the Wine prefix the tests use there.
# The cache folder and the Wine prefix: scripts/windows-paths.sh.
# A library already in the cache is reused; each is built into a staging folder
# and moved into place only when complete, so an interrupted build is redone.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

source scripts/windows-paths.sh
deps="$QEL_WINDOWS_DEPS"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs="$(nproc)"
host=x86_64-w64-mingw32

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 dpkg-dev)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

mkdir -p "$deps"
work="$deps/work"

# Fetches and unpacks Debian's source package `$1` into $work, through a
# private source list and apt state: the system's apt configuration stays as
# it is.
fetch_source() {
  local apt="$deps/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$work"
  # The system's own lines for Debian, as source lines.
  if [ -f /etc/apt/sources.list ]; then sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list; fi >"$apt/sources.list"
  rm -f "$apt/parts/"*
  for f in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ] && grep -q "debian" "$f"; then sed 's/^Types: deb$/Types: deb-src/' "$f" >"$apt/parts/$(basename "$f")"; fi
  done
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Get::Only-Source=true")
  if [ ! -f "$apt/updated" ]; then
    apt-get "${options[@]}" update -q
    touch "$apt/updated"
  fi
  # Newest version first; a mirror may list a version whose files it lacks.
  local version
  for version in $(apt-cache "${options[@]}" showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V -r -u); do
    if (cd "$work" && rm -rf "$1"-* "$1"_* && apt-get "${options[@]}" source -q "$1=$version"); then return; fi
    echo "Source package $1 $version is not available; trying an older one"
  done
  echo "No source package of $1 could be fetched" >&2
  exit 1
}

# OpenSSL reads no configuration file and loads no engine or module at run
# time: the program folder and the current drive are not the build's to
# trust. Its data folder is an absolute path that only administrators can
# create (Configure would make a Windows path relative to the prefix, so it
# is given to make).
OPENSSL_OPTIONS=(mingw64 no-shared no-tests no-module no-dso no-engine no-autoload-config)
OPENSSL_DATA_DIR="C:/Windows/System32/VantrellExpressUpdater/OpenSSL"
OPENSSL_DIRS=(OPENSSLDIR="$OPENSSL_DATA_DIR" ENGINESDIR="$OPENSSL_DATA_DIR/engines"
              MODULESDIR="$OPENSSL_DATA_DIR/modules")
CURL_OPTIONS=(-DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DCURL_CA_BUNDLE=none
              -DCURL_CA_PATH=none -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON -DCURL_ZLIB=OFF
              -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF
              -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DENABLE_UNIX_SOCKETS=OFF)

# libzstd for applying binary patches: the static library only, without
# the legacy frame formats (a patch is always a current frame) and without
# threads (the program decodes on its one thread).
ZSTD_OPTIONS=(-DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF
              -DZSTD_BUILD_CONTRIB=OFF -DZSTD_LEGACY_SUPPORT=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF)

# True when the cached library `$1` was built with the options `$2`: a cache
# made with other options is built again.
cached_with() {
  [ -f "$deps/$1/build-options" ] && [ "$(cat "$deps/$1/build-options")" = "$2" ]
}

build_openssl() {
  local options="${OPENSSL_OPTIONS[*]} ${OPENSSL_DIRS[*]}"
  cached_with openssl "$options" && return
  rm -rf "$deps/openssl" "$deps/curl"
  fetch_source openssl
  local src stage="$deps/openssl.staging"
  src="$(find "$work" -maxdepth 1 -type d -name 'openssl-*' | head -1)"
  rm -rf "$stage"
  (cd "$src" && ./Configure "${OPENSSL_OPTIONS[@]}" \
     --cross-compile-prefix="$host-" --prefix="$stage" --libdir=lib >/dev/null \
   && make -s -j "$jobs" build_libs "${OPENSSL_DIRS[@]}" >/dev/null \
   && make -s install_dev "${OPENSSL_DIRS[@]}" >/dev/null)
  echo "$options" >"$stage/build-options"
  mv "$stage" "$deps/openssl"
}

build_curl() {
  cached_with curl "${CURL_OPTIONS[*]}" && return
  rm -rf "$deps/curl"
  fetch_source curl
  local src stage="$deps/curl.staging"
  src="$(find "$work" -maxdepth 1 -type d -name 'curl-*' | head -1)"
  rm -rf "$stage" "$work/curl-build"
  # HTTP only, on OpenSSL, with no built-in CA bundle or path: the program
  # verifies against the Windows certificate store and its own CA files.
  cmake -S "$src" -B "$work/curl-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$deps/openssl" -DOPENSSL_ROOT_DIR="$deps/openssl" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF "${CURL_OPTIONS[@]}" >/dev/null
  cmake --build "$work/curl-build" -j "$jobs" >/dev/null
  cmake --install "$work/curl-build" >/dev/null
  echo "${CURL_OPTIONS[*]}" >"$stage/build-options"
  mv "$stage" "$deps/curl"
}

build_zstd() {
  cached_with zstd "${ZSTD_OPTIONS[*]}" && return
  rm -rf "$deps/zstd"
  fetch_source libzstd
  local src stage="$deps/zstd.staging"
  src="$(find "$work" -maxdepth 1 -type d -name 'libzstd-*' | head -1)"
  rm -rf "$stage" "$work/zstd-build"
  cmake -S "$src/build/cmake" -B "$work/zstd-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$stage" "${ZSTD_OPTIONS[@]}" >/dev/null
  cmake --build "$work/zstd-build" -j "$jobs" >/dev/null
  cmake --install "$work/zstd-build" >/dev/null
  echo "${ZSTD_OPTIONS[*]}" >"$stage/build-options"
  mv "$stage" "$deps/zstd"
}

build_googletest() {
  [ -f "$deps/googletest/lib/libgtest.a" ] && return
  local stage="$deps/googletest.staging"
  rm -rf "$stage" "$work/googletest-build"
  cmake -S /usr/src/googletest -B "$work/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" -DBUILD_GMOCK=ON >/dev/null
  cmake --build "$work/googletest-build" -j "$jobs" >/dev/null
  cmake --install "$work/googletest-build" >/dev/null
  mv "$stage" "$deps/googletest"
}

build_openssl
build_curl
build_zstd
build_googletest
rm -rf "$work"

# The Wine prefix that the tests run the Windows programs in (about 25 s the
# first time); its server is let go before the tests start their own.
QEL_WINDOWS_DEPS="$deps" bash scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1
WINEPREFIX="${QEL_WINEPREFIX:-$deps/wine}" /usr/lib/wine/wineserver -w
