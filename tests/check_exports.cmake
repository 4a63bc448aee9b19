# SPDX-License-Identifier: Apache-2.0
# Fails unless a shared library defines exactly the EXPORTS (sorted, comma-separated),
# unmangled, and, when SONAME is given, carries that SONAME.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
string(REPLACE "," ";" expected "${EXPORTS}")
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "unexpected exported symbols: ${names}")
endif()

find_program(READELF readelf)
if(SONAME AND READELF)
  execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic)
  if(NOT dynamic MATCHES "\\[${SONAME}\\]")
    message(FATAL_ERROR "SONAME is not ${SONAME}:\n${dynamic}")
  endif()
endif()
