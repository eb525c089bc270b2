#!/usr/bin/env bash
# The Windows implementation of the platform layer on its own: cross-builds
# it with Debian's mingw-w64 toolchain together with tests/platform (which
# needs neither Qt nor GoogleTest) and runs that under Wine in a prefix of
# its own. The rest of the program is not cross-built here.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
WIN32_PACKAGES=(g++-mingw-w64-x86-64-posix wine64)
install_missing "${WIN32_PACKAGES[@]}"

OUT="${1:-$ROOT/build-win32-platform}"
mkdir -p "$OUT"
CXX=x86_64-w64-mingw32-g++-posix
SOURCES=(
  platform/ErrorText.cpp platform/FileSystem.cpp
  platform/win32/FileSystem.cpp platform/win32/System.cpp platform/win32/Win32.cpp
  tests/platform/PlatformTest.cpp
)
(cd "$ROOT" && "$CXX" -std=c++20 -O1 -Wall -Wextra -Werror -I. "${SOURCES[@]}" \
   -static -o "$OUT/platform_tests.exe" -lrstrtmgr -lshell32 -lole32 -luuid)

# A fresh prefix per run, its processes ended afterwards.
# Debian keeps wine64 and wineserver out of the PATH.
WINE=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
PREFIX=$(mktemp -d)
trap 'WINEPREFIX="$PREFIX" "$WINESERVER" -k 2>/dev/null || true; rm -rf "$PREFIX"' EXIT
export WINEPREFIX="$PREFIX" WINEDEBUG=-all
"$WINE" wineboot -i >/dev/null 2>&1 || true
"$WINE" "$OUT/platform_tests.exe"
