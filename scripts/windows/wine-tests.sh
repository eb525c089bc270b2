# shellcheck shell=bash
# The tests of the Windows build, under Wine: the unit and operation
# tests cross-built (CTest runs them through Wine, the toolchain file's
# emulator), the console program against the Linux build
# (check-wine.sh), and a whole flow through the window on Xvfb with real X
# events (the WineFlow test of tests/e2e, run by the Linux build's driver).
# Sourced by scripts/windows.sh --test, which sets ROOT, DEPS, OUT, MINGW and
# has built the project with its tests into OUT/build and staged it.
#
# Tests that are POSIX by nature (tests/posix/) are not built for Windows;
# the Linux build labels them `posix`, and they are named here as not run.

# The Linux build the Windows one is compared with: its program, its
# e2e driver and its list of tests.
LINUX_BUILD=${VELMORA_LINUX_BUILD:-$ROOT/build}

# Debian keeps wine64 and wineserver out of the PATH.
WINE=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# Wine's ANSI code page follows the locale: Russian gives windows-1251,
# the program's default, as on Linux.
WINE_LOCALE=ru_RU.UTF-8

# A Windows path (drive Z: is this machine's root) for Wine's variables.
windows_path() { local p="Z:$1"; echo "${p//\//\\}"; }

# A Wine prefix of its own for each part, made afresh under
# WINE_TESTS_WORK (the tests keep settings in the prefix's registry).
# Without Wine's .NET and HTML engines (never needed here, and their
# installers would wait for an answer); the prefix is complete once its
# wineserver has ended.
new_prefix() { # name
  export WINEPREFIX="$WINE_TESTS_WORK/$1"
  WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE" wineboot -i >/dev/null 2>&1 || true
  "$WINESERVER" -w
}

# Keeps the prefix's server and Wine's own services (winedevice and the
# like) running until the part's end. Wine starts those services with the
# first program of a session and ends them a few seconds after its last
# program has ended; started by a test, they would hold CTest's output
# pipe open those seconds, so every test took 3 to 4 s more. Started here,
# with nothing of CTest's attached, each test starts in under half a second.
keep_wine_running() {
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  LANG=$WINE_LOCALE LC_ALL=$WINE_LOCALE "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_tests_cleanup() {
  local prefix
  for prefix in "${WINE_TESTS_WORK:-/nonexistent}"/*-prefix; do
    [ -d "$prefix" ] && WINEPREFIX="$prefix" "$WINESERVER" -k 2>/dev/null || true
  done
  [ -z "${WINE_TESTS_WORK:-}" ] || rm -rf "$WINE_TESTS_WORK"
}

# The test names of a build's CTest list, one a line ("ctest -N" with
# its options). A parameter GoogleTest can only print as its bytes (which
# hold addresses, different in every process) is named "(object)".
ctest_names() { # folder [ctest options...]
  local dir=$1
  shift
  (cd "$dir" && ctest -N "$@") | sed -n 's/^ *Test *#[0-9]*: //p' |
    sed 's|/[0-9]*-byte object <.*|/(object)|' | LC_ALL=C sort
}

run_wine_tests() { # staged program folder, installer
  local program=$1 setup=$2 start=$SECONDS
  [ -x "$LINUX_BUILD/ui/velmora-numerate" ] && [ -x "$LINUX_BUILD/tests/e2e/e2e_tests" ] || {
    echo "The Linux build with its tests and e2e flows is needed in $LINUX_BUILD" >&2
    return 1
  }
  WINE_TESTS_WORK=$(mktemp -d)
  trap wine_tests_cleanup EXIT
  export WINEDEBUG=-all HOME="$WINE_TESTS_WORK/home"
  mkdir -p "$HOME"
  new_prefix ctest-prefix
  echo "== Wine prefix ready ($((SECONDS - start))s)" >&2

  # The test programs find Qt, SQLite and the compiler's runtime through
  # WINEPATH, Qt's plugins and Russian texts through a qt.conf beside them.
  local gcc_dir
  gcc_dir=$(dirname "$("$MINGW-g++-posix" -print-libgcc-file-name)")
  export WINEPATH
  WINEPATH="$(windows_path "$DEPS/qt/bin");$(windows_path "$DEPS/sqlite/bin");$(windows_path "$gcc_dir")"
  WINEPATH+=";$(windows_path "/usr/$MINGW/lib")"
  local d
  for d in "$OUT/build/tests" "$OUT/build/ui"; do
    printf '[Paths]\nPlugins = %s\nTranslations = %s\n' "$(windows_path "$DEPS/qt/plugins")" \
      "$(windows_path /usr/share/qt6/translations)" | sed 's/\\/\//g' >"$d/qt.conf"
  done

  local status=0
  keep_wine_running
  (cd "$OUT/build" && NUMERATE_WINE="$WINE" NUMERATE_WINE_LOCALE=$WINE_LOCALE ctest --output-on-failure --timeout 600) ||
    status=1
  "$WINESERVER" -k 2>/dev/null || true
  echo "== Unit and operation tests under Wine: $((SECONDS - start))s" >&2

  # What the Windows build does not run, by name, and a check that every
  # other test of the Linux build runs under Wine too.
  local skipped windows expected
  skipped=$(ctest_names "$LINUX_BUILD" -L posix)
  echo "Not run under Wine (POSIX by nature, labels fast-posix and slow-posix: see tests/posix/CMakeLists.txt)," \
    "$(grep -c . <<<"$skipped") tests:"
  sed 's/^/  skipped (posix): /' <<<"$skipped"
  skipped=$(ctest_names "$LINUX_BUILD" -L window)
  echo "Not run under Wine (the window's tests, label fast-window: see tests/CMakeLists.txt)," \
    "$(grep -c . <<<"$skipped") tests:"
  sed 's/^/  skipped (window): /' <<<"$skipped"
  windows=$(ctest_names "$OUT/build")
  expected=$(ctest_names "$LINUX_BUILD" -LE 'posix|window|e2e|fuzz')
  if [ "$windows" != "$expected" ]; then
    echo "The Windows build's tests differ from the Linux build's (less those not run under Wine):" >&2
    diff <(echo "$expected") <(echo "$windows") >&2 || true
    status=1
  else
    echo "Every other test of the Linux build ran under Wine: $(grep -c . <<<"$windows") tests."
  fi

  # The console program against the Linux build, the installer.
  local screens="$OUT/wine-screens"
  bash "$ROOT/scripts/windows/check-wine.sh" "$program" "$setup" "$LINUX_BUILD/ui/velmora-numerate" || status=1
  echo "== check-wine: $((SECONDS - start))s" >&2

  # The window: the Linux build's e2e driver runs the Windows program.
  new_prefix e2e-prefix
  NUMERATE_WINE="$WINE" NUMERATE_WINDOWS_PROGRAM="$program/velmora-numerate.exe" \
    "$LINUX_BUILD/tests/e2e/e2e_tests" --gtest_filter='WineFlow.*' || status=1
  mkdir -p "$screens"
  cp "$LINUX_BUILD"/tests/e2e/e2e-screens/wine-*.png "$screens/" 2>/dev/null || true
  echo "== The window's flow under Wine (screenshots in $screens): $((SECONDS - start))s" >&2
  return $status
}
