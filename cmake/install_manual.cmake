# SPDX-License-Identifier: MIT
# The manual page's last step: the place of the documents put in. Included
# by packaging.cmake for build/docs/configmaker.1, and run by cmake --install
# and cpack, where CMAKE_INSTALL_PREFIX is the prefix installed to.
function(configure_manual template docdir output)
  # A path in roff: its hyphens as minus signs, so that it can be copied.
  string(REPLACE "-" "\\-" CONFIGMAKER_MANUAL_DOCDIR "${docdir}")
  configure_file(${template} ${output} @ONLY)
endfunction()

if(DEFINED manual_mandir)
  if(IS_ABSOLUTE "${manual_mandir}")
    set(mandir "${manual_mandir}")
  else()
    set(mandir "${CMAKE_INSTALL_PREFIX}/${manual_mandir}")
  endif()
  if(IS_ABSOLUTE "${manual_docdir}")
    set(docdir "${manual_docdir}")
  else()
    set(docdir "${CMAKE_INSTALL_PREFIX}/${manual_docdir}")
  endif()
  # Made beside the template, under a name of its own for each prefix, then
  # installed as every other file is (DESTDIR, the manifest, the messages),
  # and removed.
  string(MD5 key "${docdir}")
  set(page "${manual_template}.${key}/configmaker.1")
  configure_manual("${manual_template}" "${docdir}" "${page}")
  file(INSTALL "${page}" DESTINATION "${mandir}/man1"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(REMOVE_RECURSE "${manual_template}.${key}")
endif()
