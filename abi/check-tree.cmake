# An install tree as a board gets it: every library against its lists in
# abi/, and every library and program in lib/ and bin/ loadable on the
# boards' runtime (no symbol version above the floor, no C++ or gcc runtime
# among the dependencies, a DT_HASH table). Each fault is one line naming
# the file and the symbol or entry; any fault fails the run.
#
#   cmake -DTREE=<install prefix> [-DTOOLS=<binutils prefix, e.g. arm-linux-gnueabi->]
#         [-DCLIB=<the target's C library, for one without symbol versions (musl, uClibc)>]
#         [-DFLOOR=<versions, comma-separated, or "none">]
#         [-DFILE_TAG=<the C library's tag of FILE>]
#         -P abi/check-tree.cmake
# The floor is by default that of each file's own target: GLIBC_2.4 for
# 32-bit ARM glibc, GLIBC_2.17 for aarch64 glibc, none for any other
# (checks.cmake). The FILE tag is by default the one the build found in the
# C library's headers, recorded in the tree's lib/cmake/plexa/.
# With -DFILES=<file,...> instead of TREE, only those files' loadability;
# -DNM=, -DOBJDUMP= name the tools one by one.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

if(NOT TREE AND NOT FILES)
  message(FATAL_ERROR "usage: cmake -DTREE=<install prefix> [-DTOOLS=<prefix>] [-DCLIB=<libc.so>] [-DFLOOR=<versions>|none] [-DFILE_TAG=<tag>] -P check-tree.cmake")
endif()
if(NOT NM)
  set(NM ${TOOLS}nm)
endif()
if(NOT OBJDUMP)
  set(OBJDUMP ${TOOLS}objdump)
endif()
if(NOT DEFINED FLOOR)
  set(floor auto)
elseif(FLOOR STREQUAL "none")
  set(floor)
else()
  string(REPLACE "," ";" floor "${FLOOR}")
endif()

set(failures)
if(FILES)
  string(REPLACE "," ";" files "${FILES}")
  set(TREE "${FILES}")
else()
  if(NOT FILE_TAG)
    set(target ${TREE}/lib/cmake/plexa/plexaPlatform.cmake)
    if(EXISTS ${target})
      file(STRINGS ${target} line REGEX "^set\\(plexa_FILE_TAG ")
      string(REGEX REPLACE "^set\\(plexa_FILE_TAG ([^)]*)\\)$" "\\1" FILE_TAG "${line}")
    else()
      message(FATAL_ERROR "${TREE}: no lib/cmake/plexa/plexaPlatform.cmake (a full install has it); "
                          "name the C library's tag of FILE with -DFILE_TAG=")
    endif()
  endif()
  foreach(lib IN ITEMS CFS ddt watch KEL)
    set(file ${TREE}/lib/lib${lib}.so)
    if(NOT EXISTS ${file})
      string(APPEND failures "\nlib${lib}.so is missing from ${TREE}/lib")
      continue()
    endif()
    plexa_check_library(${file} ${CMAKE_CURRENT_LIST_DIR}/lib${lib} "${FILE_TAG}"
      "^lib(c|pthread)\\.so" "${CLIB}" "")
  endforeach()
  file(GLOB files ${TREE}/lib/*.so* ${TREE}/bin/*)
endif()

list(LENGTH files count)
foreach(file IN LISTS files)
  plexa_check_loadable(${file} "${floor}")
endforeach()

if(failures)
  message(NOTICE "${TREE} does not fit the boards:${failures}")
  message(FATAL_ERROR "${TREE}: see above")
endif()
message(STATUS "${TREE}: ${count} files fit the boards")
