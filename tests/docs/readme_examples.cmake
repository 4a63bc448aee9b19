# SPDX-License-Identifier: Apache-2.0
# Fails unless README holds each of EXAMPLES (FILE,LANGUAGE pairs) whole, as
# one fenced block of that language, so the page shows what the tests build.
cmake_minimum_required(VERSION 3.25)
file(READ ${README} readme)
foreach(example IN LISTS EXAMPLES)
  string(REPLACE "," ";" parts "${example}")
  list(GET parts 0 path)
  list(GET parts 1 language)
  file(READ ${path} code)
  # The licence line heads the file, not the page.
  string(REGEX REPLACE "^(/\\*|//) SPDX-License-Identifier: [^\n]*\n" "" code "${code}")
  string(FIND "${readme}" "```${language}\n${code}```\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "${README} has no ```${language} block equal to ${path}")
  endif()
endforeach()
