#!/usr/bin/env bash
# The Windows build: cross-builds Qt, SQLite and GoogleTest from Debian's
# source packages once into a cache folder outside the repository, then the
# utility, and packs it as a portable zip and an NSIS installer.
#
#   bash scripts/windows.sh [--test] [output folder]   (default: build-windows/)
#
# With --test the project is built with its tests, and after packing they
# run under Wine with the packages (scripts/windows/wine-tests.sh; it needs
# the Linux build with its tests in build/, or VELMORA_LINUX_BUILD).
#
# VELMORA_WINDOWS_CACHE names the cache folder (default
# ${XDG_CACHE_HOME:-~/.cache}/velmora-numerate-windows); under it one folder
# per key, the hash of the source versions, the toolchain's version, the Qt
# options, the patches and the build steps' revision (deps_key_text in
# scripts/windows/deps.sh). VELMORA_WINDOWS_JOBS sets the parallel jobs
# (default: the number of cores, at most 2). The heavy steps run at the
# lowest priority. scripts/windows/check-wine.sh tries the result under Wine.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix wine64 nsis zip tcl ninja-build cmake dpkg-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n icoutils imagemagick
)
TEST=OFF
if [ "${1:-}" = --test ]; then
  TEST=ON
  shift
  # The X server, window manager and screenshots of the tests under Wine.
  WINDOWS_PACKAGES+=(xvfb openbox imagemagick)
fi
install_missing "${WINDOWS_PACKAGES[@]}"

OUT=$(mkdir -p "${1:-$ROOT/build-windows}" && cd "${1:-$ROOT/build-windows}" && pwd)
JOBS=${VELMORA_WINDOWS_JOBS:-$(($(nproc) < 2 ? $(nproc) : 2))}
CACHE=${VELMORA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-numerate-windows}
source "$ROOT/scripts/windows/apt-source.sh"
source "$ROOT/scripts/windows/deps.sh"

DEPS="$CACHE/$(deps_key)"
mkdir -p "$DEPS"
echo "Windows libraries: $DEPS" >&2

# The source indexes are read only when something is to be built.
if [ ! -f "$DEPS/qt.done" ] || [ ! -f "$DEPS/sqlite.done" ] || [ ! -f "$DEPS/gtest.done" ]; then
  private_apt_update "$CACHE/apt"
fi
stamped qt build_qt
stamped sqlite build_sqlite
stamped gtest build_gtest

source "$ROOT/scripts/windows/package.sh"
start=$SECONDS
build_project -DBUILD_TESTING=$TEST
echo "project $((SECONDS - start))s" >&2

VERSION=$(project_version)
NAME="velmora-numerate-$VERSION-windows-x64"
QT_SOURCE_ARCHIVE="$NAME-qt-source.tar.xz" # named by the program's NOTICE.txt
stage_files "$OUT/$NAME"
make_zip "$OUT/$NAME" "$OUT/$NAME.zip"
make_installer "$OUT/$NAME" "$OUT/$NAME-setup.exe" "$VERSION"
make_qt_source "$OUT/$QT_SOURCE_ARCHIVE"
make_checksums "$OUT/$NAME.zip" "$OUT/$NAME-setup.exe" "$OUT/$QT_SOURCE_ARCHIVE"
check_release_files "$OUT/$NAME" "$OUT/$QT_SOURCE_ARCHIVE"
echo "Built once (seconds each, kept in $DEPS):" >&2
cat "$DEPS/times" >&2
ls -l "$OUT/$NAME.zip" "$OUT/$NAME-setup.exe" "$OUT/$QT_SOURCE_ARCHIVE" "$OUT/SHA256SUMS" >&2
echo "$OUT/$NAME.zip"
echo "$OUT/$NAME-setup.exe"
echo "$OUT/$QT_SOURCE_ARCHIVE"
echo "$OUT/SHA256SUMS"
if [ "$TEST" = ON ]; then
  source "$ROOT/scripts/windows/wine-tests.sh"
  run_wine_tests "$OUT/$NAME" "$OUT/$NAME-setup.exe"
fi
