# A device-image archive as a board takes it: only runtime files (usr/lib/,
# usr/bin/), exactly the libraries and programs the build installs, every
# one an ELF file stripped of its symbol table and debug information. Each
# fault is one line naming the entry; any fault fails the run.
#
#   cmake -DARCHIVE=<.tar.gz> -DEXPECT=<build>/package/device-files.txt
#         [-DREADELF=<readelf>] -P package/check-archive.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT ARCHIVE OR NOT EXPECT)
  message(FATAL_ERROR "usage: cmake -DARCHIVE=<.tar.gz> -DEXPECT=<device-files.txt> [-DREADELF=<readelf>] -P check-archive.cmake")
endif()
if(NOT READELF)
  set(READELF readelf)
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ARCHIVE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${ARCHIVE}: cannot be read")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
file(STRINGS ${EXPECT} expected)

set(failures)
set(files)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\\./" "" entry "${entry}")
  if(entry MATCHES "/$")
    if(NOT entry MATCHES "^usr/((lib|bin)/)?$")
      string(APPEND failures "\n${entry}: a directory outside usr/lib and usr/bin")
    endif()
  elseif(NOT entry MATCHES "^usr/(lib|bin)/[^/]+$")
    string(APPEND failures "\n${entry}: not a runtime file (usr/lib, usr/bin)")
  elseif(NOT entry IN_LIST expected)
    string(APPEND failures "\n${entry}: installed by no library or program of the build")
  else()
    list(APPEND files ${entry})
  endif()
endforeach()
foreach(entry IN LISTS expected)
  if(NOT entry IN_LIST files)
    string(APPEND failures "\n${entry}: missing")
  endif()
endforeach()

set(unpacked ${ARCHIVE}.d)
file(REMOVE_RECURSE ${unpacked})
file(ARCHIVE_EXTRACT INPUT ${ARCHIVE} DESTINATION ${unpacked})
foreach(entry IN LISTS files)
  execute_process(COMMAND ${READELF} -S -W ${unpacked}/${entry}
    OUTPUT_VARIABLE sections ERROR_VARIABLE error RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(APPEND failures "\n${entry}: not an ELF file")
  elseif(sections MATCHES "\\.symtab|\\.debug_")
    string(APPEND failures "\n${entry}: not stripped (symbol table or debug information)")
  endif()
endforeach()
file(REMOVE_RECURSE ${unpacked})

list(LENGTH files count)
if(failures)
  message(NOTICE "${ARCHIVE} is no device image:${failures}")
  message(FATAL_ERROR "${ARCHIVE}: see above")
endif()
message(STATUS "${ARCHIVE}: ${count} runtime files, all stripped")
