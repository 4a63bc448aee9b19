# SPDX-License-Identifier: Apache-2.0
# Installing and packaging the library: the header, the library, a CMake
# package (vardelo::vardelo) with a version file, a pkg-config file, and the
# Debian packages libvardelo1, libvardelo-dev and vardelo-tools.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(VARDELO_INSTALL "Generate the install rules" ${VARDELO_TOP_LEVEL})

# Hosts that embed a static build must not ask for dllimport.
if(VARDELO_STATIC_LIBRARY)
  target_compile_definitions(vardelo INTERFACE VARDELO_STATIC)
endif()

if(WIN32)
  # vardelo.dll with the import library libvardelo.dll.a, and a .def file
  # from which an MSVC host can make its own import library.
  get_target_property(_vardelo_type vardelo TYPE)
  if(_vardelo_type STREQUAL "SHARED_LIBRARY")
    set_target_properties(vardelo PROPERTIES PREFIX "")
  endif()
  if(MINGW AND _vardelo_type STREQUAL "SHARED_LIBRARY")
    target_link_options(vardelo PRIVATE "LINKER:--output-def,$<TARGET_FILE_DIR:vardelo>/vardelo.def")
  endif()
endif()

if(NOT VARDELO_INSTALL)
  return()
endif()

set(VARDELO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vardelo)

install(TARGETS vardelo EXPORT vardeloTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/vardelo.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(WIN32 AND MINGW AND NOT VARDELO_STATIC_LIBRARY)
  install(FILES $<TARGET_FILE_DIR:vardelo>/vardelo.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

install(EXPORT vardeloTargets NAMESPACE vardelo::
  DESTINATION ${VARDELO_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vardeloConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vardeloConfig.cmake INSTALL_DESTINATION ${VARDELO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vardeloConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vardeloConfig.cmake ${PROJECT_BINARY_DIR}/vardeloConfigVersion.cmake
  DESTINATION ${VARDELO_CMAKE_DIR} COMPONENT development)

# Installed into /usr (the Debian packages) the .pc file names /usr, so
# that pkg-config leaves out the system directories; anywhere else it finds
# the prefix from its own place, so the tree can be moved with
# cmake --install --prefix.
set(VARDELO_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(VARDELO_PC_PREFIX /usr)
else()
  file(RELATIVE_PATH _vardelo_up /root/${VARDELO_PC_DIR} /root)
  string(REGEX REPLACE "/$" "" _vardelo_up "${_vardelo_up}")
  set(VARDELO_PC_PREFIX "\${pcfiledir}/${_vardelo_up}")
endif()
set(VARDELO_PC_CFLAGS "")
set(VARDELO_PC_LIBS_PRIVATE "")
if(VARDELO_STATIC_LIBRARY)
  set(VARDELO_PC_CFLAGS " -DVARDELO_STATIC")
  # The core is C++: a C host linking the archive needs its runtime.
  set(VARDELO_PC_LIBS_PRIVATE "Libs.private: -lstdc++ -lm")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vardelo.pc.in ${PROJECT_BINARY_DIR}/vardelo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vardelo.pc DESTINATION ${VARDELO_PC_DIR} COMPONENT development)

# The licence and notice go with every install tree. The Debian packages
# leave this component out: their copyright files carry the licence.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NOTICE
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

if(TARGET vardelo_line)
  include(${CMAKE_CURRENT_LIST_DIR}/VardeloLineInstall.cmake)
endif()

# The command-line tool, when the tools are built.
set(VARDELO_TOOL_TARGET vardelo_cli)
if(TARGET ${VARDELO_TOOL_TARGET})
  # Packaged programs are linked like the library: read-only relocations,
  # bound at load time.
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${VARDELO_TOOL_TARGET} PRIVATE "LINKER:-z,relro" "LINKER:-z,now")
  endif()
  install(TARGETS ${VARDELO_TOOL_TARGET} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(${CMAKE_CURRENT_LIST_DIR}/VardeloDebian.cmake)
endif()
