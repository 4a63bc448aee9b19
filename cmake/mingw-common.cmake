# SPDX-License-Identifier: Apache-2.0
# Shared part of the mingw-w64 toolchain files; expects VARDELO_MINGW_TRIPLET
# and VARDELO_WINE_NAMES.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${VARDELO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARDELO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VARDELO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VARDELO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthread go into each binary, so the DLL and
# the test programs import nothing but system DLLs. The project's stack
# protector and _FORTIFY_SOURCE checks live in libssp on mingw-w64; the
# flag at link time makes the driver add it after the objects.
set(_vardelo_mingw_link "-static -static-libgcc -static-libstdc++ -fstack-protector-strong")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_vardelo_mingw_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_vardelo_mingw_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_vardelo_mingw_link}")

# Windows looks for a DLL beside the program that loads it.
if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# ctest runs the Windows programs under wine when it is installed.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VARDELO_WINE NAMES ${VARDELO_WINE_NAMES} PATHS /usr/lib/wine NO_DEFAULT_PATH)
  if(NOT VARDELO_WINE)
    find_program(VARDELO_WINE NAMES ${VARDELO_WINE_NAMES})
  endif()
  if(VARDELO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VARDELO_WINE})
  endif()
endif()
