# The utility built for Windows against the libraries in DEPS, and its two
# packages. Sourced by scripts/windows.sh (ROOT, JOBS, DEPS, OUT, MINGW,
# TOOLCHAIN_FILE are set).

project_version() {
  sed -n 's/^project(VelmoraNumerate VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt"
}

# Configures and builds the project for Windows into OUT/build (the tests
# too when asked: extra cmake options pass through).
build_project() { # [cmake options...]
  low cmake -S "$ROOT" -B "$OUT/build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" -DCMAKE_BUILD_TYPE=Release \
    -DNUMERATE_WINDOWS_PREFIXES="$DEPS/qt;$DEPS/sqlite;$DEPS/gtest" \
    -DCMAKE_PREFIX_PATH="$DEPS/qt;$DEPS/sqlite;$DEPS/gtest" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DSQLITE3_SHELL="$DEPS/sqlite/bin/sqlite3.exe" "$@" >&2
  low cmake --build "$OUT/build" -j"$JOBS" >&2
}

# The compiler's runtime DLLs the program and Qt load.
mingw_runtime() {
  local gcc_dir
  gcc_dir=$(dirname "$("$MINGW-g++-posix" -print-libgcc-file-name)")
  echo "$gcc_dir/libgcc_s_seh-1.dll" "$gcc_dir/libstdc++-6.dll" "/usr/$MINGW/lib/libwinpthread-1.dll"
}

# Everything the program needs in one folder, as the zip and the installer
# hold it.
stage_files() { # folder
  local stage="$1" qt="$DEPS/qt"
  rm -rf "$stage"
  mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations" "$stage/licenses/qt6-base-patches"
  cp "$OUT/build/ui/velmora-numerate.exe" "$OUT/build/ui/velmora-numerate.com" "$stage/"
  cp "$qt/bin/Qt6Core.dll" "$qt/bin/Qt6Gui.dll" "$qt/bin/Qt6Widgets.dll" "$DEPS/sqlite/bin/sqlite3.dll" "$stage/"
  cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
  cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
  # shellcheck disable=SC2046 # three names
  cp $(mingw_runtime) "$stage/"
  # Qt's Russian texts (its dialogs' buttons): Debian's files serve on
  # every system.
  cp /usr/share/qt6/translations/qtbase_ru.qm "$stage/translations/"
  # Qt finds its plugins and translations beside the program.
  printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$stage/qt.conf"
  "$MINGW-strip" "$stage"/*.exe "$stage"/*.com "$stage"/*.dll "$stage"/*/*.dll
  stage_licences "$stage"
}

stage_licences() { # folder
  local licences="$1/licenses"
  cp "$DEPS/qt/licenses/"* "$licences/"
  mv "$licences/copyright" "$licences/qt6-base.copyright"
  cp "$ROOT"/scripts/windows/qt6-base/*.patch "$licences/qt6-base-patches/"
  cp /usr/share/doc/qt6-translations-l10n/copyright "$licences/qt6-translations-l10n.copyright"
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licences/gcc-mingw-w64.copyright"
  cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$licences/mingw-w64.copyright"
  sed -e "s/@QT_SOURCE@/${QT_SOURCE[0]} ${QT_SOURCE[1]}/" -e "s/@SQLITE_SOURCE@/${SQLITE_SOURCE[0]} ${SQLITE_SOURCE[1]}/" \
    -e "s/@QT_SOURCE_ARCHIVE@/$QT_SOURCE_ARCHIVE/" \
    "$ROOT/scripts/windows/NOTICE.txt.in" >"$licences/NOTICE.txt"
  unix2dos_text "$licences/NOTICE.txt"
}

# Qt's source as the program's Qt was built from it, shipped beside the
# program: Debian's source package as fetched (the .dsc, the upstream
# tarball, the Debian changes), this project's patches and how Qt was
# configured. Already compressed, so xz only wraps it.
make_qt_source() { # archive file
  local name
  name=$(basename "$1" .tar.xz)
  local dir="$OUT/$name"
  rm -rf "$dir"
  mkdir -p "$dir/patches"
  cp "$DEPS/src-qt/"*.dsc "$DEPS/src-qt/"*.tar.* "$dir/"
  cp "$ROOT"/scripts/windows/qt6-base/*.patch "$dir/patches/"
  cp "$TOOLCHAIN_FILE" "$dir/"
  {
    echo "Qt for velmora-numerate on Windows: ${QT_SOURCE[0]} ${QT_SOURCE[1]} from Debian 12."
    echo
    echo "  dpkg-source -x ${QT_SOURCE[0]}_${QT_SOURCE[1]}.dsc"
    echo "  for p in patches/*.patch; do patch -d ${QT_SOURCE[0]}-* -p1 <\$p; done"
    echo "  cmake -S ${QT_SOURCE[0]}-* -B build \\"
    qt_configure_options "$(basename "$TOOLCHAIN_FILE")" "<prefix>" | sed 's/^/    /; s/$/ \\/'
    echo "    && cmake --build build && cmake --install build"
    echo
    echo "with Debian 12's g++-mingw-w64-x86-64-posix and its host Qt tools (qt6-base-dev-tools)."
  } >"$dir/BUILD.txt"
  rm -f "$1"
  (cd "$OUT" && tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -cf - "$name" | xz -0 -T0 >"$1")
  rm -rf "$dir"
}

# SHA256SUMS beside the files, as sha256sum -c reads it.
make_checksums() { # file...
  (cd "$OUT" && sha256sum -- "${@##*/}" >SHA256SUMS)
}

# The release's files hold what they promise: the checksums match, the Qt
# source archive has Debian's package, the patches and the build steps,
# and the program's NOTICE.txt names that archive instead of an offer.
check_release_files() { # stage folder, archive file
  (cd "$OUT" && sha256sum --quiet -c SHA256SUMS) || { echo "SHA256SUMS does not match the files" >&2; return 1; }
  local listing name
  name=$(basename "$2" .tar.xz)
  listing=$(xz -dc "$2" | tar -tf -)
  local want
  for want in "$name/${QT_SOURCE[0]}_${QT_SOURCE[1]#*:}.dsc" "$name/BUILD.txt" \
    "$name/patches/$(basename "${QT_PATCHES[0]}")"; do
    grep -qxF "$want" <<<"$listing" || { echo "$2 lacks $want" >&2; return 1; }
  done
  grep -qF "$(basename "$2")" "$1/licenses/NOTICE.txt" || { echo "NOTICE.txt does not name $2" >&2; return 1; }
}

# Notepad of older Windows wants CR LF.
unix2dos_text() { sed -i 's/\r\?$/\r/' "$1"; }

make_zip() { # stage folder, zip file
  rm -f "$2"
  (cd "$(dirname "$1")" && TZ=UTC zip -q -r -9 -X "$2" "$(basename "$1")")
}

# The installer: the staged files, listed one by one for the installer
# and for the uninstaller (which removes exactly those, then the folders if
# empty), built by Debian's makensis.
make_installer() { # stage folder, installer file, version
  local stage="$1" rel
  local install="$OUT/installer-install.nsh" uninstall="$OUT/installer-uninstall.nsh"
  : >"$install"
  : >"$uninstall"
  while IFS= read -r rel; do
    printf 'CreateDirectory "$INSTDIR\\%s"\n' "${rel//\//\\}" >>"$install"
  done < <(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort)
  while IFS= read -r rel; do
    printf 'File "/oname=%s" "%s/%s"\n' "${rel//\//\\}" "$stage" "$rel" >>"$install"
    printf 'Delete "$INSTDIR\\%s"\n' "${rel//\//\\}" >>"$uninstall"
  done < <(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  while IFS= read -r rel; do
    printf 'RMDir "$INSTDIR\\%s"\n' "${rel//\//\\}" >>"$uninstall"
  done < <(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort -r)
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$3" -DINSTALL_FILES="$install" -DUNINSTALL_FILES="$uninstall" \
    -DOUTFILE="$2" -DICON="$ROOT/desktop/velmora-numerate.ico" -DLICENCE="$stage/licenses/NOTICE.txt" \
    "$ROOT/scripts/windows/installer.nsi" >&2
}
