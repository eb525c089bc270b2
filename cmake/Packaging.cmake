# The Debian package, made by CPack from the install rules of every folder.
# Included last from the top-level CMakeLists.txt, once every install rule
# is known.

# The Debian package: `cpack -G DEB` in the build folder (scripts/package.sh
# does the whole job) gives velmora-numerate_<version>_<arch>.deb with what
# `cmake --install` puts under /usr. Its dependencies are computed from the
# program by dpkg-shlibdeps; Qt's Russian translations are added by hand, as
# the program loads them by name and no linker sees that.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora-numerate)
set(CPACK_PACKAGE_VENDOR "Velmora numerate util developers")
set(CPACK_PACKAGE_CONTACT "Velmora numerate util developers <velmora-numerate@example.org>"
    CACHE STRING "The package's maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "renumber the channels of a satellite channel list file")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmora numerate util reads a satellite-TV channel list file (chlist.chl), shows
its satellites and, for the satellite picked, its active channels sorted by
name, numbers them 1, 2, 3, ... in that order and writes the list back with
only the channel numbers changed. The replaced file is kept as a backup.
The window speaks Russian; --renumber does the same job without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${NUMERATE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The table files' checks need a SQLite that takes the safety settings
# (trusted_schema, defensive, no-follow opens: 3.31) and is tested from 3.35,
# newer than what its symbols tell.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, libsqlite3-0 (>= 3.35)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
