# SPDX-License-Identifier: MIT
# Installs the Windows packages' documents (cmake/windows_packaging.cmake),
# made from the sources as they stand at install time (cmake --install,
# cpack): the text files with CR LF line ends, the licence as LICENSE.txt,
# the picture as it is. configure_file would read the documents' @-words as
# variables, so the line ends are changed here.
set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
foreach(pair README.md:README.md LICENSE:LICENSE.txt CHANGELOG.md:CHANGELOG.md docs/WINDOWS.md:docs/WINDOWS.md
             docs/TERMINALS.md:docs/TERMINALS.md)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(READ "${windows_source}/${from}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  message(STATUS "Installing: ${destination}/${to}")
  file(WRITE "${destination}/${to}" "${text}")
endforeach()
file(INSTALL "${windows_source}/docs/screen.svg" DESTINATION "${destination}/docs")
