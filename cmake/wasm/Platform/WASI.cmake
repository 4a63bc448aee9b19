# SPDX-License-Identifier: Apache-2.0
# Just enough of a platform description for wasm32-wasi. Programs are WASI
# commands (.wasm); a shared library is a WASI reactor module (.wasm) that
# exports what its link options name. There is no dynamic loader, so no
# sonames or version links.
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_STATIC_LIBRARY_PREFIX lib)
set(CMAKE_STATIC_LIBRARY_SUFFIX .a)
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_LIBRARY_SUFFIX .wasm)
set(CMAKE_PLATFORM_NO_VERSIONED_SONAME ON)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS TRUE)
foreach(lang C CXX)
  set(CMAKE_SHARED_LIBRARY_${lang}_FLAGS "")
  set(CMAKE_SHARED_LIBRARY_CREATE_${lang}_FLAGS "-mexec-model=reactor")
  unset(CMAKE_SHARED_LIBRARY_SONAME_${lang}_FLAG)
endforeach()
