# SPDX-License-Identifier: MIT
# Run by cpack on the package it made: the modes in the package's own
# archive headers (debian-binary, control.tar, data.tar) set to 0644. cpack
# takes them from the files it wrote, so from the umask of whoever runs it;
# everything inside the members is fixed already (cmake/debian_docs.cmake).
# dpkg reads none of these modes, but two builds must give the same bytes.
cmake_policy(VERSION 3.20)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  file(READ "${deb}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${deb} is not an ar archive")
  endif()
  file(SIZE "${deb}" total)
  set(offset 8)
  while(offset LESS total)
    # A member's header: name, time, owner, group (48 bytes), mode (8, in
    # octal), size (10, in decimal), "`\n"; its data padded to an even size.
    file(READ "${deb}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT mode MATCHES "^100[0-7][0-7][0-7] *$" OR NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${deb}: an archive header at ${offset} cpack does not write: ${header}")
    endif()
    math(EXPR at "${offset} + 40")
    execute_process(COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=$2 conv=notrunc status=none" sh "${deb}" ${at}
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${deb}: the mode at ${at} could not be written")
    endif()
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
