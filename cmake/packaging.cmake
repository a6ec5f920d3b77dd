# SPDX-License-Identifier: MIT
# Installing (cmake --install) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)
# Installing and packaging take what the build made; they do not build the
# whole tree again (cpack runs inside the test suite).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CONFIGMAKER_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/configmaker)

# The manual page carries the version and date of the build, the bug-report
# address, and the place of the documents, which depends on where it is
# installed: the page is made in two steps, the second at install time,
# when the prefix is known (cmake --install --prefix, or /usr in the
# package). build/docs/configmaker.1, for man -l and the tests, names the
# configured prefix. The addresses in roff: their hyphens as minus signs,
# so that they can be copied.
string(REPLACE "-" "\\-" CONFIGMAKER_BUG_REPORT_ROFF "${CONFIGMAKER_BUG_REPORT}")
string(REPLACE "-" "\\-" CONFIGMAKER_HOME_PAGE_ROFF "${CONFIGMAKER_HOME_PAGE}")
set(CONFIGMAKER_MANUAL_DOCDIR "@CONFIGMAKER_MANUAL_DOCDIR@")
configure_file(${CMAKE_SOURCE_DIR}/docs/configmaker.1.in ${CMAKE_BINARY_DIR}/docs/configmaker.1.prefixless @ONLY)
set(manual_template ${CMAKE_BINARY_DIR}/docs/configmaker.1.prefixless)
set(manual_docdir ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/configmaker)
include(${CMAKE_SOURCE_DIR}/cmake/install_manual.cmake)
configure_manual(${manual_template} ${manual_docdir} ${CMAKE_BINARY_DIR}/docs/configmaker.1)

install(TARGETS configmaker RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "set(manual_template \"${manual_template}\")
set(manual_docdir \"${CONFIGMAKER_DOCDIR}\")
set(manual_mandir \"${CMAKE_INSTALL_MANDIR}\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_manual.cmake)
# The documents as they stand in the sources, so that the README's links
# lead to them installed too.
install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${CONFIGMAKER_DOCDIR})
install(FILES docs/TERMINALS.md docs/screen.svg DESTINATION ${CONFIGMAKER_DOCDIR}/docs)
# The Ansible collection configmaker.bbs as its source stands, where Ansible
# looks for collections on the machine it runs on (its default
# collections path has /usr/share/ansible/collections).
install(DIRECTORY contrib/ansible/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/ansible/collections/ansible_collections/configmaker/bbs
        PATTERN __pycache__ EXCLUDE PATTERN *.tar.gz EXCLUDE)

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
  "complete new file. For scripts and configuration management it lists,"
  "exports as JSON, checks, sets and applies records without a terminal,"
  "under the editor's rules and with its save.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
# Stripped by cmake/debian_docs.cmake, as Debian strips a program.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CONFIGMAKER_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CONFIGMAKER_HOME_PAGE}")
# Depends from the libraries the binary links (libtinfo, libc; libstdc++
# too when the C++ runtime is not linked in).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# For the Ansible collection the package ships.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ansible-core)

# What cmake/debian_docs.cmake needs at packing time.
set(CPACK_CONFIGMAKER_DEBIAN_BUILD ${CONFIGMAKER_DEBIAN_PACKAGE})
set(CPACK_CONFIGMAKER_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_CONFIGMAKER_DATE ${CONFIGMAKER_DATE})
set(CPACK_CONFIGMAKER_BUG_REPORT ${CONFIGMAKER_BUG_REPORT})
set(CPACK_CONFIGMAKER_HOME_PAGE ${CONFIGMAKER_HOME_PAGE})
set(CPACK_CONFIGMAKER_STRIP ${CMAKE_STRIP})
set(CPACK_CONFIGMAKER_DOCDIR ${CONFIGMAKER_DOCDIR})
set(CPACK_CONFIGMAKER_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_CONFIGMAKER_BINDIR ${CMAKE_INSTALL_BINDIR})
# The documents as Debian's policy has them, the program stripped, and the
# archive's times from the sources' last change.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian_docs.cmake)
# The archive's own headers, whatever the umask of whoever runs cpack.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian_archive.cmake)

# The notes (informational, pedantic or experimental) that lintian may give
# the package: tests/shipping/lintian_test.sh fails on every error and
# warning, and on every note not named here. Each tag goes in with the
# reason it is allowed in a comment above it.
set(CONFIGMAKER_LINTIAN_ALLOWED
    # The Ansible collection's README.md is part of the collection: its
    # galaxy.yml names it, and ansible-galaxy collection build needs it.
    package-contains-documentation-outside-usr-share-doc)
include(CPack)
