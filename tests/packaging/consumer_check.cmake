# SPDX-License-Identifier: Apache-2.0
# Builds and runs the C and C++ hosts the way an adopter would.
#   MODE=install       cmake --install BUILD_DIR into a fresh PREFIX
#   MODE=find_package  consumer/ through find_package(vardelo) from PREFIX
#   MODE=subdirectory  consumer/ with Vardelo's SOURCE_DIR as a subdirectory
#   MODE=pkg_config    cc $(pkg-config --cflags --libs vardelo) from PREFIX
# With LINE_HOST_C and LINE_HOST_CXX the line segmenter's hosts are built
# and run as well (component "line", vardelo_line.pc).
# Other inputs: WORK_DIR, HOST_C, HOST_CXX, C_COMPILER, CXX_COMPILER,
# GENERATOR, LIBDIR (relative to PREFIX), STATIC, SANITIZER_FLAGS, and
# SYSROOT when PREFIX is a tree extracted under it whose .pc file names its
# final place.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}\n${err}")
  endif()
endfunction()

function(consumer_project mode)
  set(build ${WORK_DIR}/${mode})
  file(REMOVE_RECURSE ${build})
  run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/consumer -B ${build} -G ${GENERATOR}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      -DCMAKE_BUILD_TYPE=Release -DVARDELO_CONSUME=${mode}
      -DVARDELO_HOST_C=${HOST_C} -DVARDELO_HOST_CXX=${HOST_CXX}
      -DVARDELO_LINE_HOST_C=${LINE_HOST_C} -DVARDELO_LINE_HOST_CXX=${LINE_HOST_CXX} ${ARGN})
  run(${CMAKE_COMMAND} --build ${build})
  set(hosts c_host cxx_host)
  if(LINE_HOST_C)
    list(APPEND hosts line_c_host line_cxx_host)
  endif()
  foreach(host IN LISTS hosts)
    run(${build}/${host})
  endforeach()
endfunction()

if(MODE STREQUAL "install")
  file(REMOVE_RECURSE ${PREFIX})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
  set(files include/vardelo.h ${LIBDIR}/cmake/vardelo/vardeloConfig.cmake
            ${LIBDIR}/cmake/vardelo/vardeloConfigVersion.cmake ${LIBDIR}/pkgconfig/vardelo.pc
            share/doc/vardelo/LICENSE share/doc/vardelo/NOTICE)
  if(LINE_HOST_C)
    list(APPEND files include/vardelo_line.h include/vardelo_line.hpp ${LIBDIR}/cmake/vardelo/vardeloLineTargets.cmake
                      ${LIBDIR}/pkgconfig/vardelo_line.pc)
  endif()
  foreach(file IN LISTS files)
    if(NOT EXISTS ${PREFIX}/${file})
      message(FATAL_ERROR "the install tree lacks ${file}")
    endif()
    if(file MATCHES "[.]pc$")
      file(STRINGS ${PREFIX}/${file} licence REGEX "^License: ")
      if(NOT licence STREQUAL "License: Apache-2.0")
        message(FATAL_ERROR "${file} names the licence '${licence}'")
      endif()
    endif()
  endforeach()
elseif(MODE STREQUAL "find_package")
  consumer_project(find_package -DCMAKE_PREFIX_PATH=${PREFIX})
elseif(MODE STREQUAL "subdirectory")
  # No build type: the subproject must leave it unset, as the host left it.
  consumer_project(subdirectory -DVARDELO_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_BUILD_TYPE=)
elseif(MODE STREQUAL "pkg_config")
  find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
  set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
  if(SYSROOT)
    set(ENV{PKG_CONFIG_SYSROOT_DIR} ${SYSROOT})
  endif()
  set(query --cflags --libs)
  if(STATIC)
    list(APPEND query --static)
  endif()
  separate_arguments(sanitizer UNIX_COMMAND "${SANITIZER_FLAGS}")
  file(REMOVE_RECURSE ${WORK_DIR}/pkg_config)
  file(MAKE_DIRECTORY ${WORK_DIR}/pkg_config)
  # pkg_config_host(<package> <name> <compiler> <standard> <source>)
  function(pkg_config_host package name compiler standard source)
    execute_process(COMMAND ${PKG_CONFIG} ${query} ${package}
      RESULT_VARIABLE status OUTPUT_VARIABLE flags ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "pkg-config does not know ${package}: ${err}")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(host ${WORK_DIR}/pkg_config/${name})
    run(${compiler} -std=${standard} -Wall -Wextra -Wpedantic -Werror ${sanitizer} ${source} ${flags} -o ${host})
    run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${PREFIX}/${LIBDIR} ${host})
  endfunction()
  pkg_config_host(vardelo c_host ${C_COMPILER} c99 ${HOST_C})
  if(LINE_HOST_C)
    pkg_config_host(vardelo_line line_c_host ${C_COMPILER} c99 ${LINE_HOST_C})
    pkg_config_host(vardelo_line line_cxx_host ${CXX_COMPILER} c++17 ${LINE_HOST_CXX})
  endif()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
