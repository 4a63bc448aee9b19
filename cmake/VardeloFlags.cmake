# SPDX-License-Identifier: Apache-2.0
# Compiler and linker settings of the project's own targets. Warnings stay
# private to these targets so that hosts building us as a subproject are not
# affected.

# Every double is rounded as IEEE double: no fused multiply-add, and on
# 32-bit x86 SSE2 instead of the x87 unit's excess precision.
set(VARDELO_FP_FLAGS -ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" OR
   (CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_SIZEOF_VOID_P EQUAL 4))
  list(APPEND VARDELO_FP_FLAGS -msse2 -mfpmath=sse)
endif()

set(VARDELO_SANITIZER_FLAGS "")
if(VARDELO_SANITIZE)
  set(VARDELO_SANITIZER_FLAGS -fsanitize=${VARDELO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
endif()
# libFuzzer coverage on every project target; the fuzz binaries add the
# fuzzer's main themselves (fuzz/CMakeLists.txt).
option(VARDELO_FUZZ "Instrument the project's targets for libFuzzer (clang)" OFF)
if(VARDELO_FUZZ)
  list(APPEND VARDELO_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()

# Flags of every target of the project: tests, tools and benchmarks too.
function(vardelo_project_flags target)
  target_compile_options(${target} PRIVATE ${VARDELO_FP_FLAGS} ${VARDELO_SANITIZER_FLAGS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    # Distribution hardening; fortification needs an optimised build.
    # WebAssembly keeps return addresses out of linear memory, and wasi-libc
    # has no stack guard to link against.
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "WASI")
      target_compile_options(${target} PRIVATE -fstack-protector-strong
        $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
    endif()
    if(VARDELO_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
  vardelo_sanitizer_link(${target})
endfunction()

function(vardelo_sanitizer_link target)
  if(VARDELO_SANITIZER_FLAGS)
    get_target_property(_type ${target} TYPE)
    if(NOT _type STREQUAL "OBJECT_LIBRARY")
      target_link_options(${target} INTERFACE ${VARDELO_SANITIZER_FLAGS})
      if(NOT _type STREQUAL "STATIC_LIBRARY" AND NOT _type STREQUAL "INTERFACE_LIBRARY")
        target_link_options(${target} PRIVATE ${VARDELO_SANITIZER_FLAGS})
      endif()
    endif()
  endif()
endfunction()

# The library's own code is held to more warnings than its tests.
function(vardelo_library_flags target)
  vardelo_project_flags(${target})
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wshadow -Wconversion -Wno-sign-conversion)
  endif()
endfunction()

# The shared library exports the three calls and nothing else.
function(vardelo_library_link_flags target)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/vardelo.map"
      "LINKER:-z,relro" "LINKER:-z,now" "LINKER:-z,noexecstack")
    # Sanitizer and fuzzer runtimes are resolved in the executable.
    if(NOT VARDELO_SANITIZE AND NOT VARDELO_FUZZ)
      target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
  elseif(CMAKE_SYSTEM_NAME STREQUAL "WASI")
    # A reactor module: the three calls, and malloc/free so that JavaScript
    # can pass ink in and release SplitChar's array.
    target_link_options(${target} PRIVATE
      "LINKER:--export=SplitChar,--export=SplitChar2,--export=SetSplitThreshold"
      "LINKER:--export=malloc,--export=free" "LINKER:--strip-all")
  endif()
  vardelo_sanitizer_link(${target})
endfunction()
