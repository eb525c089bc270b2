#!/usr/bin/env bash
# Installs what is missing, builds the utility without its tests, and makes
# its Debian package, velmora-numerate_<version>_<arch>.deb; prints its path.
# Install it with: sudo apt install ./velmora-numerate_<version>_<arch>.deb
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing "${PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
build "$ROOT/build-package" -DBUILD_TESTING=OFF
make_package "$ROOT/build-package"
