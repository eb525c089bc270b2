# Shared by run.sh and test.sh: install what is missing, then build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build"

# Debian packages the build and the window need.
PACKAGES=(
  g++ make cmake
  qt6-base-dev libgl-dev fonts-dejavu-core
  qt6-translations-l10n
  libsqlite3-dev
)
# What the tests and the benchmark need besides: GoogleTest and the stock
# sqlite3 shell (which the tests use as another program would), clang, its
# libFuzzer runtime and clang-format (the code's layout is checked), gnuplot for the benchmark's chart; Xvfb, openbox
# and the XTest library for the end-to-end tests through a real window
# system.
TEST_PACKAGES=(libgtest-dev sqlite3 clang clang-format libclang-rt-dev gnuplot-nox xvfb openbox libxtst-dev)
# What making the Debian package needs: dpkg-shlibdeps (in dpkg-dev), which
# computes its dependencies, and file, with which CPack finds the programs
# to give it.
PACKAGE_PACKAGES=(dpkg-dev file)
# What checking the package needs besides: the validators of its desktop
# entry and software-centre metadata, and man to render its manual pages.
# debootstrap is only for check-package.sh --bare-debian.
PACKAGE_CHECK_PACKAGES=(desktop-file-utils appstream man-db)

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# A display number for an X server of a script's own: the first of
# 140..159 that no X server holds.
free_display() {
  local n
  for n in $(seq 140 159); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { echo "$n"; return 0; }
  done
  echo "no free display among :140..:159" >&2
  return 1
}

# Configures and builds a tree: the utility's own by default, or the given
# folder with extra cmake options (-DBUILD_TESTING=ON and the like: a plain
# build makes the program alone).
build() { # [folder [cmake options...]]
  local dir="${1:-$BUILD}"
  [ $# -gt 0 ] && shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j"$(nproc)"
}

# Makes the Debian package from a configured and built tree (the utility's
# own by default) and prints the package's path.
make_package() { # [folder]
  local dir out
  dir=$(cd "${1:-$BUILD}" && pwd)
  out="$dir/package"
  rm -rf "$out"
  (cd "$dir" && cpack -G DEB -B "$out" >&2)
  local debs=("$out"/velmora-numerate_*.deb)
  [ -f "${debs[0]}" ] || { echo "cpack made no package in $out" >&2; exit 1; }
  echo "${debs[0]}"
}
