# SPDX-License-Identifier: MIT
# Run by cpack on the package's files before it packs them: the program
# stripped as Debian strips one, the documents in the places and forms
# Debian's policy gives them, and the archive's times fixed, so that two
# builds of the same sources give the same package. cmake --install is left
# as it is.
cmake_policy(VERSION 3.20)
if(NOT CPACK_CONFIGMAKER_DEBIAN_BUILD)
  message(FATAL_ERROR "The Debian package needs Debian's build flags: configure the build with "
                      "-DCONFIGMAKER_DEBIAN_PACKAGE=ON (README.md, Installing)")
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docs "${root}/${CPACK_CONFIGMAKER_DOCDIR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "${command} failed")
  endif()
endfunction()
function(output variable)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "${command} failed")
  endif()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
# gzip -9n: no name or time stamp in the header.
function(compress file)
  run(gzip -9nf "${file}")
endfunction()

# The times in the archive: SOURCE_DATE_EPOCH when the builder sets it, else
# the sources' last commit, else the release's date. cpack reads it when it
# writes the archive, after this script.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C "${CPACK_CONFIGMAKER_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    output(epoch date -u -d "${CPACK_CONFIGMAKER_DATE}" +%s)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

# Directories as Debian has them, whatever the umask of the build.
file(GLOB_RECURSE directories LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(directory IN LISTS directories "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  if(IS_DIRECTORY "${directory}" AND NOT IS_SYMLINK "${directory}")
    file(CHMOD "${directory}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                          WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

# No symbols and no compiler notes (.comment), as Debian's tools strip a
# program.
run("${CPACK_CONFIGMAKER_STRIP}" --remove-section=.comment --remove-section=.note
    "${root}/${CPACK_CONFIGMAKER_BINDIR}/configmaker")

compress("${root}/${CPACK_CONFIGMAKER_MANDIR}/man1/configmaker.1")

# The licence as the copyright file, in Debian's machine-readable form.
file(STRINGS "${docs}/LICENSE" licence)
list(POP_FRONT licence title)
if(NOT title STREQUAL "MIT License")
  message(FATAL_ERROR "LICENSE is not the MIT licence the copyright file names: ${title}")
endif()
set(holders "")
set(text "")
foreach(line IN LISTS licence)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    list(APPEND holders "${CMAKE_MATCH_1}")
  elseif(line STREQUAL "")
    if(NOT text STREQUAL "")
      string(APPEND text " .\n")
    endif()
  else()
    string(APPEND text " ${line}\n")
  endif()
endforeach()
list(JOIN holders "\n " holders)
file(WRITE "${docs}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ConfigMaker
Upstream-Contact: ${CPACK_CONFIGMAKER_BUG_REPORT}
Source: ${CPACK_CONFIGMAKER_HOME_PAGE}

Files: *
Copyright: ${holders}
License: Expat
${text}")
file(REMOVE "${docs}/LICENSE")
file(CHMOD "${docs}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Debian's changelog of the package, in Debian's own form, with one entry
# for the version; the project's own changelog as CHANGELOG.md.gz. The
# package is made from the project's own tree and its version is the
# project's, with no Debian revision: a native package, whose Debian
# changelog is changelog.gz (lintian warns of changelog.Debian.gz in one).
output(when date -u -R -d "${CPACK_CONFIGMAKER_DATE}")
file(WRITE "${docs}/changelog"
"${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * ConfigMaker ${CPACK_PACKAGE_VERSION}. What it and every earlier version
    changed is in /usr/share/doc/configmaker/CHANGELOG.md.gz.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${when}
")
file(CHMOD "${docs}/changelog" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
compress("${docs}/changelog")

# Every other document over 4 kB compressed; the README's picture stays as
# it is, for the README to show.
file(GLOB_RECURSE documents LIST_DIRECTORIES false "${docs}/*")
foreach(document IN LISTS documents)
  file(SIZE "${document}" size)
  if(document MATCHES "\\.md$" AND (size GREATER 4096 OR document MATCHES "/CHANGELOG\\.md$"))
    compress("${document}")
  endif()
endforeach()
