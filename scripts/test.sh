#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the fuzz targets
# for a bounded time, the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the whole suite as the utility is built,
# and the Debian package made from that build; then the Windows build,
# cross-built with its tests and tried under Wine against this one.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${PACKAGE_CHECK_PACKAGES[@]}"

# The code keeps the layout .clang-format gives it (clang-format -i on a
# file puts it right).
(cd "$ROOT" && find platform chlist store operations cli ui tests bench -name '*.cpp' -o -name '*.h' \
   | xargs clang-format --dry-run --Werror --style=file)
# Every test, the end-to-end flows and the benchmarks (kept building).
WITH_TESTS=(-DBUILD_TESTING=ON -DNUMERATE_E2E=ON -DNUMERATE_BENCH=ON)
build "$BUILD" "${WITH_TESTS[@]}"

build "$ROOT/build-fuzz" -DFUZZ=ON -DCMAKE_CXX_COMPILER=clang++
build "$ROOT/build-asan" -DSANITIZE=ON "${WITH_TESTS[@]}"

(cd "$ROOT/build-fuzz" && ctest --output-on-failure)
# Leak detection is on; tests/lsan.supp names the system libraries' own
# leaks, which show when the window's program exits normally.
(cd "$ROOT/build-asan" && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp" \
   UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure)
cd "$BUILD"
ctest --output-on-failure

# The Debian package made from this build, checked as a user meets it:
# its file list and dependencies, then installed into a throw-away root,
# run without a display and removed (scripts/check-package.sh).
bash "$ROOT/scripts/check-package.sh" "$(make_package)"

# The Windows build (scripts/windows.sh --test): Qt, SQLite and GoogleTest
# cross-built once into a cache outside the repository, the program and its
# tests, the zip and the installer; then under Wine the unit and operation
# tests (those POSIX by nature named as not run), the console program
# against this build's, the installer, and a whole flow through the window.
windows_start=$SECONDS
bash "$ROOT/scripts/windows.sh" --test "$ROOT/build-windows"
echo "The Windows part took $((SECONDS - windows_start))s" >&2
