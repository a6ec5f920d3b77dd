# SPDX-License-Identifier: MIT
# Cross-building the Windows program (64-bit) on Debian with mingw-w64:
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
# or the windows preset (CMakePresets.json). The posix flavour of the
# compilers, whose C++ runtime has std::thread and its kin. The tests run
# under wine (ctest runs each through CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_target x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_target}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_target}-windres)

# Headers and libraries come from the target's own tree only; programs that
# run during the build (wine, cmake's own tools) from the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(CONFIGMAKER_WINE wine)
if(CONFIGMAKER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CONFIGMAKER_WINE})
endif()
