# SPDX-License-Identifier: Apache-2.0
# Debian packages by CPack, one per install component:
#   runtime          -> libvardelo1          the shared library
#   development      -> libvardelo-dev       header, namelink, CMake package, .pc file
#   line_runtime     -> libvardelo-line2     the line segmenter's shared library
#   line_development -> libvardelo-line-dev  its header, namelink, CMake component, .pc file
#   tools            -> vardelo-tools        the vardelo command-line tool
# The line segmenter's packages follow its SONAME (libvardelo_line.so.2) and
# are apart from the core's, so that a host of the three calls needs nothing
# of it.
# Configure with CMAKE_INSTALL_PREFIX=/usr for packages (scripts/package.sh).
set(VARDELO_DEB_DIR ${PROJECT_BINARY_DIR}/debian)
set(VARDELO_DEB_REVISION 1)
set(VARDELO_DEB_VERSION ${PROJECT_VERSION}-${VARDELO_DEB_REVISION})
set(CPACK_PACKAGE_CONTACT "Vardelo developers <vardelo@example.org>")

get_target_property(_vardelo_type vardelo TYPE)
set(VARDELO_DEB_COMPONENTS development)
if(_vardelo_type STREQUAL "SHARED_LIBRARY")
  list(PREPEND VARDELO_DEB_COMPONENTS runtime)
endif()
if(TARGET vardelo_line)
  get_target_property(_vardelo_line_type vardelo_line TYPE)
  if(_vardelo_line_type STREQUAL "SHARED_LIBRARY")
    list(APPEND VARDELO_DEB_COMPONENTS line_runtime)
  endif()
  list(APPEND VARDELO_DEB_COMPONENTS line_development)
endif()
if(TARGET ${VARDELO_TOOL_TARGET})
  list(APPEND VARDELO_DEB_COMPONENTS tools)
endif()

# Every package carries its copyright file and a compressed changelog.
find_program(VARDELO_GZIP gzip)
set(_vardelo_deb_date "Tue, 22 Dec 2026 12:00:00 +0000")
foreach(_component IN LISTS VARDELO_DEB_COMPONENTS)
  if(_component STREQUAL "runtime")
    set(_package libvardelo${PROJECT_VERSION_MAJOR})
  elseif(_component STREQUAL "development")
    set(_package libvardelo-dev)
  elseif(_component STREQUAL "line_runtime")
    set(_package libvardelo-line${VARDELO_LINE_SOVERSION})
  elseif(_component STREQUAL "line_development")
    set(_package libvardelo-line-dev)
  else()
    set(_package vardelo-tools)
  endif()
  set(VARDELO_DEB_PACKAGE_${_component} ${_package})
  set(_doc ${VARDELO_DEB_DIR}/doc/${_package})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${_doc}/copyright COPYONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${_doc}/changelog.Debian @ONLY)
  if(VARDELO_GZIP)
    # -n: no name or time stamp, so the package builds reproducibly.
    execute_process(COMMAND ${VARDELO_GZIP} -9nf ${_doc}/changelog.Debian RESULT_VARIABLE _gzip_status)
    if(_gzip_status EQUAL 0)
      install(FILES ${_doc}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_package}
        COMPONENT ${_component} EXCLUDE_FROM_ALL)
    endif()
  endif()
  install(FILES ${_doc}/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_package}
    COMPONENT ${_component} EXCLUDE_FROM_ALL)
  # The packages are not uploaded to Debian, so there is no bug to close.
  file(WRITE ${VARDELO_DEB_DIR}/overrides/${_package}
    "# Built outside the Debian archive: no ITP bug to close.\n"
    "${_package}: initial-upload-closes-no-bugs\n")
  install(FILES ${VARDELO_DEB_DIR}/overrides/${_package} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    COMPONENT ${_component} EXCLUDE_FROM_ALL)
endforeach()

# The tool's manual page, made from its --help-all (every command's help) by
# help2man, with the sections of cmake/debian/vardelo.h2m. help2man runs a
# wrapper named "vardelo", so the page shows that name and not a build path;
# the wrapper sets each command and its arguments off as a section of their
# own, which help2man would otherwise run into one paragraph.
find_program(VARDELO_HELP2MAN help2man)
if(TARGET ${VARDELO_TOOL_TARGET} AND VARDELO_HELP2MAN AND VARDELO_GZIP AND NOT CMAKE_CROSSCOMPILING)
  set(_man ${VARDELO_DEB_DIR}/man/vardelo.1)
  file(GENERATE OUTPUT ${VARDELO_DEB_DIR}/man/bin/vardelo
    CONTENT "#!/bin/sh\n\
if [ \"$1\" = --help-all ]; then\n\
  \"$<TARGET_FILE:${VARDELO_TOOL_TARGET}>\" --help-all | sed -E -e '/^Subcommands:$/d' \\\n\
    -e 's/^(split|convert|render|eval)$/\\nCommand \\1:/' -e 's/^  (Positionals|Options):$/\\n\\1:/'\n\
else\n\
  exec \"$<TARGET_FILE:${VARDELO_TOOL_TARGET}>\" \"$@\"\n\
fi\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_custom_command(OUTPUT ${_man}.gz
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${VARDELO_DEB_DIR}/man/bin:$ENV{PATH}"
            ${VARDELO_HELP2MAN} -N --no-info --help-option=--help-all --version-string=${PROJECT_VERSION}
            "--name=cut lines of handwritten ink into characters"
            --include=${PROJECT_SOURCE_DIR}/cmake/debian/vardelo.h2m --output=${_man} vardelo
    COMMAND ${VARDELO_GZIP} -9nf ${_man}
    DEPENDS ${VARDELO_TOOL_TARGET} ${PROJECT_SOURCE_DIR}/cmake/debian/vardelo.h2m VERBATIM)
  add_custom_target(vardelo_manual_page ALL DEPENDS ${_man}.gz)
  if(VARDELO_BUILD_TESTS)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME vardelo_manual_page
      COMMAND ${CMAKE_COMMAND} -E env VARDELO_MANUAL_PAGE=${_man}.gz
              $<TARGET_FILE:Python3::Interpreter> ${PROJECT_SOURCE_DIR}/tests/tool/cli_test.py
              --vardelo $<TARGET_FILE:${VARDELO_TOOL_TARGET}> --fixtures ${PROJECT_SOURCE_DIR}/tests/fixtures
              --examples ${PROJECT_SOURCE_DIR}/examples ManualPage)
  endif()
  install(FILES ${_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endif()

# The symbols files let dpkg-shlibdeps give hosts the least version they
# need; ldconfig runs by trigger.
# vardelo_deb_runtime_control(<component> <library name> <soversion> <dev package> <symbol>[=<since>]...)
function(vardelo_deb_runtime_control component library soversion dev_package)
  set(control ${VARDELO_DEB_DIR}/control/${component})
  set(package ${VARDELO_DEB_PACKAGE_${component}})
  set(symbols "lib${library}.so.${soversion} ${package} #MINVER#\n"
              "* Build-Depends-Package: ${dev_package}\n")
  # A symbol is NAME (there since 1.0.0) or NAME=VERSION, the release that added it.
  foreach(symbol IN LISTS ARGN)
    set(since 1.0.0)
    if(symbol MATCHES "^([^=]+)=(.+)$")
      set(symbol ${CMAKE_MATCH_1})
      set(since ${CMAKE_MATCH_2})
    endif()
    list(APPEND symbols " ${symbol}@Base ${since}\n")
  endforeach()
  file(WRITE ${control}/symbols ${symbols})
  file(WRITE ${control}/shlibs "lib${library} ${soversion} ${package} (>= ${PROJECT_VERSION})\n")
  file(WRITE ${control}/triggers "activate-noawait ldconfig\n")
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA "${control}/shlibs;${control}/symbols;${control}/triggers"
      PARENT_SCOPE)
endfunction()
set(VARDELO_DEB_RUNTIME_PACKAGES "")
if(VARDELO_DEB_PACKAGE_runtime)
  vardelo_deb_runtime_control(runtime vardelo ${PROJECT_VERSION_MAJOR} libvardelo-dev SetSplitThreshold SplitChar2 SplitChar)
  list(APPEND VARDELO_DEB_RUNTIME_PACKAGES ${VARDELO_DEB_PACKAGE_runtime})
endif()
if(VARDELO_DEB_PACKAGE_line_runtime)
  # libvardelo_line.so.2 first shipped in 1.1.0, with every one of these.
  vardelo_deb_runtime_control(line_runtime vardelo_line ${VARDELO_LINE_SOVERSION} libvardelo-line-dev
    VardeloCoreSplit=1.1.0 VardeloLineAssign=1.1.0 VardeloLineAssignWith=1.1.0 VardeloLineDefaults=1.1.0
    VardeloLineSplit=1.1.0 VardeloLineSplitWith=1.1.0 VardeloVersion=1.1.0)
  list(APPEND VARDELO_DEB_RUNTIME_PACKAGES ${VARDELO_DEB_PACKAGE_line_runtime})
endif()
# CPack also writes maintainer scripts that call ldconfig; the post-build
# step takes them out of the runtime packages again.
find_program(VARDELO_DPKG_DEB dpkg-deb)
if(VARDELO_DPKG_DEB)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/drop-ldconfig-scripts.cmake)
  set(CPACK_VARDELO_DPKG_DEB ${VARDELO_DPKG_DEB})
  set(CPACK_VARDELO_RUNTIME_PACKAGES ${VARDELO_DEB_RUNTIME_PACKAGES})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vardelo)
set(CPACK_PACKAGE_VENDOR "Vardelo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# CPackDeb puts the summary before each component's description unless it
# is CPack's default; the first line of each description is its synopsis.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_COMPONENTS_ALL ${VARDELO_DEB_COMPONENTS})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VARDELO_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE vardelo)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${VARDELO_DEB_PACKAGE_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "library that cuts handwritten ink into characters
Vardelo cuts one line of online handwritten ink into characters: from pen
samples with stroke ends marked it answers the number of characters and
the index of the first point of each.
.
This package contains the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvardelo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
if(VARDELO_DEB_PACKAGE_runtime)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${VARDELO_DEB_PACKAGE_runtime} (= ${VARDELO_DEB_VERSION})")
endif()
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "library that cuts handwritten ink into characters - development files
Vardelo cuts one line of online handwritten ink into characters: from pen
samples with stroke ends marked it answers the number of characters and
the index of the first point of each.
.
This package contains the C header, the CMake package vardelo::vardelo and
the pkg-config file.")

set(CPACK_DEBIAN_LINE_RUNTIME_PACKAGE_NAME libvardelo-line${VARDELO_LINE_SOVERSION})
set(CPACK_DEBIAN_LINE_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LINE_RUNTIME_DESCRIPTION "line segmenter that finds the best cut of handwritten ink
Vardelo cuts one line of online handwritten ink into characters. Its line
segmenter looks at the whole line at once: candidate cuts, the line's
character size and the cheapest path through all ways of cutting it, with
an optional recogniser to break ties. It carries the core's stages inside
and needs no other Vardelo library.
.
This package contains the shared library.")

set(CPACK_DEBIAN_LINE_DEVELOPMENT_PACKAGE_NAME libvardelo-line-dev)
set(CPACK_DEBIAN_LINE_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LINE_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
# The header includes vardelo.h, and the CMake component and vardelo_line.pc
# build on the core's package and .pc file.
set(CPACK_DEBIAN_LINE_DEVELOPMENT_PACKAGE_DEPENDS "libvardelo-dev (= ${VARDELO_DEB_VERSION})")
if(VARDELO_DEB_PACKAGE_line_runtime)
  string(PREPEND CPACK_DEBIAN_LINE_DEVELOPMENT_PACKAGE_DEPENDS
    "${VARDELO_DEB_PACKAGE_line_runtime} (= ${VARDELO_DEB_VERSION}), ")
endif()
set(CPACK_COMPONENT_LINE_DEVELOPMENT_DESCRIPTION "line segmenter that finds the best cut of handwritten ink - development files
Vardelo cuts one line of online handwritten ink into characters. Its line
segmenter looks at the whole line at once: candidate cuts, the line's
character size and the cheapest path through all ways of cutting it, with
an optional recogniser to break ties.
.
This package contains the C header vardelo_line.h, the C++ header
vardelo_line.hpp, the CMake component vardelo::line of the vardelo package
and the pkg-config file.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME vardelo-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
if(TARGET vardelo_line_zinnia)
  # --recognizer zinnia reads the tegaki models from where Debian puts them.
  set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "tegaki-zinnia-simplified-chinese, tegaki-zinnia-japanese")
endif()
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "command-line tool that cuts handwritten ink into characters
Vardelo cuts one line of online handwritten ink into characters: from pen
samples with stroke ends marked it answers the number of characters and
the index of the first point of each.
.
This package contains the vardelo command-line tool.")

include(CPack)
