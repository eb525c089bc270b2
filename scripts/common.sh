# Shared by run.sh and test.sh: install what is missing, then build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build"

# Debian packages the build, the window and the tests need.
PACKAGES=(
  g++ make cmake
  qt6-base-dev libgl-dev fonts-dejavu-core
  qt6-translations-l10n
  libsqlite3-dev sqlite3
  libgtest-dev
)
# What the tests and the benchmark need besides: clang and its libFuzzer
# runtime, gnuplot for the benchmark's chart; Xvfb, openbox and the XTest
# library for the end-to-end tests through a real window system.
TEST_PACKAGES=(clang libclang-rt-dev gnuplot-nox xvfb openbox libxtst-dev)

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

# Configures and builds a tree: the utility's own by default, or the given
# folder with extra cmake options.
build() { # [folder [cmake options...]]
  local dir="${1:-$BUILD}"
  [ $# -gt 0 ] && shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j"$(nproc)"
}
