# SPDX-License-Identifier: Apache-2.0
# WebAssembly (wasm32-wasi) with Debian's clang, wasi-libc and the wasm32
# builds of libc++ and compiler-rt. Programs (the tests) are WASI commands
# run under Node; the library itself is linked as a reactor module by web/.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(VARDELO_WASM_TARGET wasm32-unknown-wasi)

find_program(VARDELO_WASM_CC NAMES clang-14 clang REQUIRED)
find_program(VARDELO_WASM_CXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_COMPILER ${VARDELO_WASM_CC})
set(CMAKE_CXX_COMPILER ${VARDELO_WASM_CXX})
set(CMAKE_C_COMPILER_TARGET ${VARDELO_WASM_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${VARDELO_WASM_TARGET})
set(CMAKE_SYSROOT /usr)

# wasm32-wasi has no exception handling in this toolchain; the core throws
# nothing, and GoogleTest is built without exceptions too.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")
# Platform/WASI.cmake lives beside this file.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/wasm)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Node's WASI.
find_program(VARDELO_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VARDELO_NODE} --disable-warning=ExperimentalWarning ${CMAKE_CURRENT_LIST_DIR}/wasm/run-wasi.mjs)

# No wasm32 GoogleTest is packaged: build it from Debian's sources.
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/wasm CACHE PATH "GoogleTest for wasm32, built from source")
