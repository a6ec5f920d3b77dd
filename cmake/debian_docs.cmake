# SPDX-License-Identifier: MIT
# Run by cpack on the package's files before it packs them: the documents in
# the places and forms Debian's policy gives them. The manual page and the
# changelog compressed (gzip -9n: no name or time stamp, so that the same
# sources give the same package), the licence as the package's copyright
# file. cmake --install is left as it is.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docs "${root}/share/doc/configmaker")

function(compress file)
    execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip ${file} failed")
    endif()
endfunction()

compress("${root}/share/man/man1/configmaker.1")
file(RENAME "${docs}/CHANGELOG.md" "${docs}/changelog")
compress("${docs}/changelog")
file(RENAME "${docs}/LICENSE" "${docs}/copyright")
