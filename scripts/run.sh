#!/usr/bin/env bash
# Installs what is missing, builds, and starts the utility.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing "${PACKAGES[@]}"
build
exec "$BUILD/ui/velmora-numerate"
