# SPDX-License-Identifier: Apache-2.0
# Fails unless the DLL exports exactly EXPORTS (sorted, comma-separated) by
# their plain names (no _name@bytes decoration, no C++ mangling), imports only
# DLLs that every Windows has, and comes with an import library.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

# Export names follow the "[Ordinal/Name Pointer] Table" heading, one per
# line as "[   0] Name" (older binutils print "[   0] +base[   1] 0000 Name").
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at LESS 0)
  message(FATAL_ERROR "the DLL has no export name table:\n${dump}")
endif()
string(SUBSTRING "${dump}" ${at} -1 exports)
string(REGEX REPLACE "\n[ \t]*\n.*" "" exports "${exports}")
string(REGEX MATCHALL "\\[ *[0-9]+\\][^\n]*" rows "${exports}")
set(names "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE ".* ([^ ]+)$" "\\1" name "${row}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
string(REPLACE "," ";" expected "${EXPORTS}")
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "unexpected exports of ${DLL}: ${names}")
endif()

# No runtime DLL of the compiler may be needed beside ours.
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(allowed kernel32.dll msvcrt.dll user32.dll advapi32.dll)
foreach(import IN LISTS imports)
  string(REGEX REPLACE "DLL Name: *" "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST allowed AND NOT dll MATCHES "^api-ms-win-")
    message(FATAL_ERROR "the DLL imports ${dll}, which is not a system DLL")
  endif()
endforeach()

if(NOT EXISTS ${IMPORT_LIBRARY})
  message(FATAL_ERROR "no import library at ${IMPORT_LIBRARY}")
endif()
