# SPDX-License-Identifier: Apache-2.0
# Windows 64-bit DLL with Debian's mingw-w64 (the -posix compilers: the
# -win32 ones have no std::thread).
set(VARDELO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VARDELO_WINE_NAMES wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
