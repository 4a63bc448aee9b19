# SPDX-License-Identifier: Apache-2.0
# CPack post-build step: rebuilds the runtime packages without the postinst
# and postrm that CPack writes to call ldconfig, which each package's
# ldconfig trigger already covers.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  string(REGEX REPLACE "_.*" "" name "${name}")
  if(NOT name IN_LIST CPACK_VARDELO_RUNTIME_PACKAGES)
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/ldconfig-trigger-only)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${CPACK_VARDELO_DPKG_DEB} -R ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  execute_process(COMMAND ${CPACK_VARDELO_DPKG_DEB} --root-owner-group -b ${tree} ${package}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
