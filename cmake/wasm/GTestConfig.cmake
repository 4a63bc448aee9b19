# SPDX-License-Identifier: Apache-2.0
# GoogleTest for wasm32-wasi, compiled from Debian's googletest sources
# (/usr/src/googletest) into the targets FindGTest would import.
# wasm32-wasi offers no threads, no dup() for output capture and, with this
# toolchain, no exceptions.
set(VARDELO_GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${VARDELO_GTEST_SOURCE_DIR}/src/gtest-all.cc)
  set(GTest_FOUND FALSE)
  set(GTest_NOT_FOUND_MESSAGE "GoogleTest sources not found in ${VARDELO_GTEST_SOURCE_DIR} (Debian package googletest)")
  return()
endif()

if(NOT TARGET vardelo_wasm_gtest)
  add_library(vardelo_wasm_gtest STATIC ${VARDELO_GTEST_SOURCE_DIR}/src/gtest-all.cc)
  target_include_directories(vardelo_wasm_gtest SYSTEM
    PUBLIC ${VARDELO_GTEST_SOURCE_DIR}/include
    PRIVATE ${VARDELO_GTEST_SOURCE_DIR})
  target_compile_definitions(vardelo_wasm_gtest PUBLIC
    GTEST_HAS_PTHREAD=0 GTEST_HAS_STREAM_REDIRECTION=0 GTEST_HAS_EXCEPTIONS=0)
  target_compile_options(vardelo_wasm_gtest PRIVATE -ffp-contract=off)

  # Our own main: a run in which no test ran fails, so a runner that passes
  # no arguments through, or a filter that matches nothing, cannot look green.
  add_library(vardelo_wasm_gtest_main STATIC ${CMAKE_CURRENT_LIST_DIR}/gtest_main_wasi.cpp)
  target_link_libraries(vardelo_wasm_gtest_main PUBLIC vardelo_wasm_gtest)
  target_compile_options(vardelo_wasm_gtest_main PRIVATE -ffp-contract=off -Wall -Wextra -Wpedantic)
endif()

if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS vardelo_wasm_gtest)
  add_library(GTest::gtest_main ALIAS vardelo_wasm_gtest_main)
endif()
set(GTest_FOUND TRUE)
