# SPDX-License-Identifier: MIT
# The build for the Debian package (-DCONFIGMAKER_DEBIAN_PACKAGE=ON): the
# compiler and linker flags Debian builds its packages with, from
# dpkg-buildflags with every hardening feature (the fortified C library
# calls, the strong stack protector, read-only relocations bound at start-up),
# and no trace of the directories it was built in, so that the same sources
# give the same program wherever they are built. Included before any target
# is made, so that every target gets the flags.
option(CONFIGMAKER_DEBIAN_PACKAGE
       "Build for the Debian package: Debian's build flags, hardening included, and no build paths in the program"
       OFF)
if(NOT CONFIGMAKER_DEBIAN_PACKAGE)
  return()
endif()
if(CONFIGMAKER_SANITIZE OR CONFIGMAKER_FUZZ)
  message(FATAL_ERROR "The Debian package is built without the sanitizers and the fuzz targets")
endif()
find_program(CONFIGMAKER_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT CONFIGMAKER_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "The Debian package's build needs dpkg-buildflags (Debian's dpkg-dev)")
endif()

# Run in the source directory: the flags map it to "." in the program's
# debugging information and in __FILE__.
set(hardening "hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}")
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${hardening}"
                          ${CONFIGMAKER_DPKG_BUILDFLAGS} --get ${kind}
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(debian_${kind} UNIX_COMMAND "${flags}")
endforeach()
# CMake reads CXXFLAGS and LDFLAGS from the environment but not CPPFLAGS,
# which carries -D_FORTIFY_SOURCE: all three are given here. The build
# directory is mapped too (the generated headers are there); the last map
# that matches wins, so the build directory inside the sources is mapped as
# itself.
add_compile_options(${debian_CPPFLAGS} ${debian_CXXFLAGS} -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
add_link_options(${debian_LDFLAGS})
message(STATUS "Debian build flags: ${debian_CPPFLAGS} ${debian_CXXFLAGS} ${debian_LDFLAGS}")
