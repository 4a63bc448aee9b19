# SPDX-License-Identifier: Apache-2.0
# Installing the line segmenter beside the core: vardelo_line.h and
# vardelo_line.hpp, the library (libvardelo_line.so.2 with its links,
# vardelo_line.dll, or the archive of a static build), the CMake target vardelo::line as the vardelo package's
# component "line", and vardelo_line.pc. Its files are install components of
# their own, so that the Debian packages can keep them apart from the core's.
# Included by VardeloInstall.cmake after the core's rules.

set_target_properties(vardelo_line PROPERTIES EXPORT_NAME line)
install(TARGETS vardelo_line EXPORT vardeloLineTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT line_runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT line_runtime NAMELINK_COMPONENT line_development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT line_development)
install(FILES ${PROJECT_SOURCE_DIR}/include/vardelo_line.h ${PROJECT_SOURCE_DIR}/include/vardelo_line.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT line_development)
get_target_property(_vardelo_line_type vardelo_line TYPE)
if(WIN32 AND MINGW AND _vardelo_line_type STREQUAL "SHARED_LIBRARY")
  install(FILES $<TARGET_FILE_DIR:vardelo_line>/vardelo_line.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT line_development)
endif()
# vardeloConfig.cmake loads this file when it is there.
install(EXPORT vardeloLineTargets NAMESPACE vardelo::
  DESTINATION ${VARDELO_CMAKE_DIR} COMPONENT line_development)

# The header includes vardelo.h, which is installed beside it. The shared
# library carries the core inside and needs no other library; a static
# archive needs the core's archive and the C++ runtime after it, which
# pkg-config --static adds through vardelo.pc.
set(VARDELO_LINE_PC_CFLAGS "")
set(VARDELO_LINE_PC_REQUIRES "")
if(_vardelo_line_type STREQUAL "STATIC_LIBRARY")
  set(VARDELO_LINE_PC_CFLAGS " -DVARDELO_LINE_STATIC")
  set(VARDELO_LINE_PC_REQUIRES "Requires.private: vardelo = ${PROJECT_VERSION}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vardelo_line.pc.in ${PROJECT_BINARY_DIR}/vardelo_line.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vardelo_line.pc DESTINATION ${VARDELO_PC_DIR} COMPONENT line_development)
