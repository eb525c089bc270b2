# The libraries the Windows build needs, built once from Debian's source
# packages into a cache folder outside the repository: Qt (Core, Gui,
# Widgets and Test), SQLite and GoogleTest. Sourced by scripts/windows.sh,
# which sets ROOT, JOBS and DEPS (the cache folder for this key) and
# sources apt-source.sh. Each library's folder under DEPS is complete once
# its stamp file is there; one without its stamp is built again from the
# start.

# The Debian source packages, at the versions of Debian 12.
QT_SOURCE=(qt6-base 6.4.2+dfsg-10)
SQLITE_SOURCE=(sqlite3 3.40.1-2+deb12u2)
GTEST_SOURCE=(googletest 1.12.1-0.2)

# The revision of the build steps below: raise it with any change to them
# that changes what they make, so that the cache is built anew.
DEPS_RECIPE=1

TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake"
MINGW=x86_64-w64-mingw32
QT_PATCHES=("$ROOT"/scripts/windows/qt6-base/*.patch)

# What the libraries built depend on: the source versions, the toolchain's
# and the host Qt's (whose tools the cross build runs), the Qt options and
# the patches. The cache key is its hash: a change of any of them builds
# afresh into a new folder.
deps_key_text() {
  echo "recipe $DEPS_RECIPE: ${QT_SOURCE[*]} ${SQLITE_SOURCE[*]} ${GTEST_SOURCE[*]}"
  dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
    binutils-mingw-w64-x86-64 qt6-base-dev-tools qt6-base-dev
  "$MINGW-g++-posix" --version | head -1
  echo "Qt without: ${QT_FEATURES_OFF[*]}"
  cat "$TOOLCHAIN_FILE" "${QT_PATCHES[@]}"
}

deps_key() { deps_key_text | sha256sum | cut -c1-16; }

# Heavy work runs at the lowest priority: the machine is shared.
low() { nice -n 19 "$@"; }

# Runs a step unless its stamp is there; times it into DEPS/times.
stamped() { # name function
  local stamp="$DEPS/$1.done"
  [ -f "$stamp" ] && return 0
  rm -rf "${DEPS:?}/$1" "$DEPS/src-$1"
  local start=$SECONDS
  echo "== Building $1 for Windows (once; kept in $DEPS)" >&2
  "$2"
  echo "$1 $((SECONDS - start))s $(date -u +%FT%TZ)" >>"$DEPS/times"
  touch "$stamp"
}

# Downloads and unpacks a source package into DEPS/src-NAME; prints its folder.
unpack_source() { # name package version
  mkdir -p "$DEPS/src-$1"
  (cd "$DEPS/src-$1" && fetch_source "$2" "$3" | sed "s|^|$DEPS/src-$1/|")
}

QT_FEATURES_OFF=(
  sql network dbus printsupport concurrent xml vulkan jpeg gif icu zstd
  direct2d freetype harfbuzz graphicsview textodfwriter
  system_zlib system_pcre2 system_png system_doubleconversion pkg_config
)

# Qt's configure options, one a line, for a toolchain file and an install
# prefix: what build_qt runs, and what the source archive shipped with the
# program says it ran.
qt_configure_options() { # toolchain file, install prefix
  printf '%s\n' -G Ninja -Wno-dev "-DCMAKE_TOOLCHAIN_FILE=$1" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_INSTALL_PREFIX=$2" -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DINPUT_opengl=no
  local f
  for f in "${QT_FEATURES_OFF[@]}"; do printf '%s\n' "-DFEATURE_$f=OFF"; done
}

build_qt() {
  local src
  src=$(unpack_source qt "${QT_SOURCE[@]}")
  local p
  for p in "${QT_PATCHES[@]}"; do patch -d "$src" -p1 --forward --quiet <"$p"; done
  local options
  mapfile -t options < <(qt_configure_options "$TOOLCHAIN_FILE" "$DEPS/qt")
  low cmake -S "$src" -B "$DEPS/src-qt/build" "${options[@]}" >&2
  low cmake --build "$DEPS/src-qt/build" -j"$JOBS" >&2
  cmake --install "$DEPS/src-qt/build" >&2
  # What each file took to build, for a look at where the time goes.
  cp "$DEPS/src-qt/build/.ninja_log" "$DEPS/qt-build.ninja_log"
  # The licence texts go with the program.
  mkdir -p "$DEPS/qt/licenses"
  cp "$src"/LICENSES/*.txt "$src/debian/copyright" "$DEPS/qt/licenses/"
  # The source packages stay in src-qt (the source offered with the
  # program); the unpacked tree and the build go.
  rm -rf "$DEPS/src-qt/build" "$src"
}

# SQLite as Debian's libsqlite3-0 is built: its source package's patches,
# configured with the options of its debian/rules (which put the feature
# switches where the parser generator sees them too), the amalgamation
# generated with the build machine's tclsh; then sqlite3.c compiled with the
# same options into sqlite3.dll, and the shell (sqlite3.exe), which the
# tests use as another program would.
build_sqlite() {
  local src
  src=$(unpack_source sqlite "${SQLITE_SOURCE[@]}")
  local debian_cflags
  debian_cflags=$(awk '/^export CFLAGS \+=/ {on = 1} on {print; if ($0 !~ /\\$/) exit}' "$src/debian/rules" |
    tr -s ' \t\\' '\n' | grep -E '^-(D|O|f)' | tr '\n' ' ')
  local gen="$DEPS/src-sqlite/amalgamation"
  mkdir -p "$gen"
  (cd "$gen" && CFLAGS="$debian_cflags" low "$src/configure" --disable-tcl --enable-threadsafe \
     --enable-load-extension --enable-json --enable-fts4 --enable-fts5 >&2 &&
   low make -j"$JOBS" sqlite3.c shell.c >&2)
  # The options as the Makefile has them, less the host's own.
  local flags
  flags=$(make -s -C "$gen" -f - print-flags <<<"$(cat "$gen/Makefile")
print-flags: ; @echo \$(CFLAGS) \$(OPT_FEATURE_FLAGS)")
  flags=${flags//-DSQLITE_OS_UNIX=1/}
  echo "SQLite options: $flags" >&2
  mkdir -p "$DEPS/sqlite/bin" "$DEPS/sqlite/lib" "$DEPS/sqlite/include"
  # shellcheck disable=SC2086 # the options are words
  low "$MINGW-gcc-posix" $flags -shared "$gen/sqlite3.c" -o "$DEPS/sqlite/bin/sqlite3.dll" \
    -Wl,--out-implib,"$DEPS/sqlite/lib/libsqlite3.dll.a"
  # shellcheck disable=SC2086
  low "$MINGW-gcc-posix" $flags -I"$gen" "$gen/shell.c" -o "$DEPS/sqlite/bin/sqlite3.exe" \
    -L"$DEPS/sqlite/lib" -lsqlite3
  cp "$gen/sqlite3.h" "$gen/sqlite3ext.h" "$DEPS/sqlite/include/"
  echo "$flags" >"$DEPS/sqlite/compile-options"
  rm -rf "$src" "$gen"
}

# GoogleTest, static, for the tests run under Wine.
build_gtest() {
  local src
  src=$(unpack_source gtest "${GTEST_SOURCE[@]}")
  low cmake -S "$src" -B "$DEPS/src-gtest/build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS/gtest" -DBUILD_SHARED_LIBS=OFF >&2
  low cmake --build "$DEPS/src-gtest/build" -j"$JOBS" >&2
  cmake --install "$DEPS/src-gtest/build" >&2
  rm -rf "$src" "$DEPS/src-gtest/build"
}
