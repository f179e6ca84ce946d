#===- CheckReadmeSnippets.cmake - README code blocks are the tested code --===#
#
# SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
#
# cmake -DREADME=README.md -DSNIPPETS="FILE;FILE#NAME;..." -P CheckReadmeSnippets.cmake
#
# Fails unless README contains, verbatim, each snippet: the whole of FILE, or
# for FILE#NAME the lines of FILE between a line holding
# "README-SNIPPET-BEGIN NAME" and one holding "README-SNIPPET-END NAME". The
# files are the ones that tests build and run, so the README shows code that
# is known to work.
#
#===-----------------------------------------------------------------------===#

cmake_minimum_required(VERSION 3.20)

file(READ "${README}" readme)
set(failed FALSE)
foreach(snippet ${SNIPPETS})
  if(snippet MATCHES "^(.*)#(.*)$")
    set(file "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    file(READ "${file}" text)
    string(REGEX MATCH
      "README-SNIPPET-BEGIN ${name}[^\n]*\n(.*\n)[^\n]*README-SNIPPET-END ${name}"
      found "${text}")
    if(NOT found)
      message(SEND_ERROR "${file}: no snippet named ${name}")
      set(failed TRUE)
      continue()
    endif()
    set(text "${CMAKE_MATCH_1}")
  else()
    set(file "${snippet}")
    file(READ "${file}" text)
  endif()
  string(FIND "${readme}" "${text}" position)
  if(position EQUAL -1)
    message(SEND_ERROR
      "${README} does not show ${snippet} as it is:\n${text}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "README snippets differ from the tested code")
endif()
