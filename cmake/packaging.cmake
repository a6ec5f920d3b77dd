# SPDX-License-Identifier: MIT
# Installing (cmake --install) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)
# Installing and packaging take what the build made; they do not build the
# whole tree again (cpack runs inside the test suite).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The manual page carries the version of the build.
configure_file(${CMAKE_SOURCE_DIR}/docs/configmaker.1.in ${CMAKE_BINARY_DIR}/docs/configmaker.1 @ONLY)

set(CONFIGMAKER_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/configmaker)
install(TARGETS configmaker RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/docs/configmaker.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE CHANGELOG.md docs/TERMINALS.md DESTINATION ${CONFIGMAKER_DOCDIR})

set(CONFIGMAKER_MAINTAINER "ConfigMaker authors <configmaker@example.org>"
    CACHE STRING "The Debian package's Maintainer field")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME configmaker)
set(CPACK_PACKAGE_VENDOR "the ConfigMaker authors")
set(CPACK_PACKAGE_CONTACT "${CONFIGMAKER_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen editor for TOVALINE.CFG, a BBS file-swap configuration")
# One paragraph, in lines short enough for the package's control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "ConfigMaker creates and edits TOVALINE.CFG, the binary configuration file"
  "(0 to 3 records of 93 bytes) of a BBS file-swapping product, on today's"
  "terminals with the PC's 80 x 25 screen, keys, beeps, records and file"
  "bytes. It saves so that the configuration is always the old or the"
  "complete new file. For scripts it lists, exports as JSON and checks a"
  "configuration without a terminal.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CONFIGMAKER_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the binary links (libtinfo, libc; libstdc++
# too when the C++ runtime is not linked in).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The manual page and the changelog compressed, the licence as the copyright
# file, as Debian's policy has them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian_docs.cmake)
include(CPack)
