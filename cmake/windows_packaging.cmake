# SPDX-License-Identifier: MIT
# The Windows packages, from the Windows build (cmake/mingw-w64-x86_64.cmake):
#   cpack -G ZIP    a folder to unpack anywhere
#   cpack -G NSIS   a 64-bit installer: Program Files, the system PATH, an
#                   uninstaller that takes both away again
# Both hold the same tree, the program stripped of its debugging symbols:
#   bin/configmaker.exe
#   README.md  LICENSE.txt  CHANGELOG.md  docs/WINDOWS.md  docs/TERMINALS.md  docs/screen.svg
# The text files have CR LF line ends, as Notepad before Windows 10 (1809),
# `type | more` and the editors of the BBS era expect; the licence is
# LICENSE.txt, so that a double click opens it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS configmaker RUNTIME DESTINATION bin)

install(CODE "set(windows_source \"${CMAKE_SOURCE_DIR}\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/windows_documents.cmake)

set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_NAME configmaker)
set(CPACK_PACKAGE_VENDOR "ConfigMaker authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen editor for TOVALINE.CFG, a BBS file-swap configuration")
set(CPACK_PACKAGE_FILE_NAME configmaker-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY ConfigMaker)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ConfigMaker)
# The installer's licence page.
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# The installer as a 64-bit program (the x86 stub would install the 64-bit
# program from a 32-bit process, which wine64 cannot run at all), into the
# 64-bit Program Files.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "ConfigMaker ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "ConfigMaker ${PROJECT_VERSION}")
set(CPACK_NSIS_CONTACT "${CONFIGMAKER_BUG_REPORT}")
set(CPACK_NSIS_URL_INFO_ABOUT "${CONFIGMAKER_HOME_PAGE}")
set(CPACK_NSIS_HELP_LINK "${CONFIGMAKER_HOME_PAGE}")
# The program's own icon in the list of programs to uninstall.
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\configmaker.exe")
# The installer offers the PATH on a page of its own; cmake/nsis/ holds that
# page, with "for all users" chosen, so that a silent install (/S) puts bin\
# on the system PATH too. The uninstaller takes off what the install added.
set(CPACK_NSIS_MODIFY_PATH ON)
# The installer keeps its folder under Software\VENDOR\ConfigMaker; the
# uninstaller takes the vendor's key too when nothing else is in it.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
    "DeleteRegKey SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\\ConfigMaker\"
  DeleteRegKey /ifempty SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\"")
# The values above reach the installer's script as they stand.
set(CPACK_VERBATIM_VARIABLES ON)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/cmake/nsis)
include(CPack)
