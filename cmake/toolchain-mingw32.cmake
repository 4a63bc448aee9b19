# SPDX-License-Identifier: Apache-2.0
# Windows 32-bit DLL with Debian's mingw-w64 (the -posix compilers: the
# -win32 ones have no std::thread). The processor name i686 makes the
# project's flags choose SSE2 doubles instead of the x87 unit.
set(VARDELO_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VARDELO_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
