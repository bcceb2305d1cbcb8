# An install tree as a board gets it: every library against its lists in
# abi/, and every library and program in lib/ and bin/ loadable on the
# boards' runtime (no symbol version above the floor, no C++ or gcc runtime
# among the dependencies, a DT_HASH table). Each fault is one line naming
# the file and the symbol or entry; any fault fails the run.
#
#   cmake -DTREE=<install prefix> [-DTOOLS=<binutils prefix, e.g. arm-linux-gnueabi->]
#         [-DCLIB=<the target's C library, for one without symbol versions (musl)>]
#         [-DFLOOR=<versions, comma-separated; default the boards' glibc floor;
#                   "none" to skip (native and musl builds)>]
#         -P abi/check-tree.cmake
# With -DFILES=<file,...> instead of TREE, only those files' loadability;
# -DNM=, -DOBJDUMP= name the tools one by one.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

if(NOT TREE AND NOT FILES)
  message(FATAL_ERROR "usage: cmake -DTREE=<install prefix> [-DTOOLS=<prefix>] [-DCLIB=<libc.so>] [-DFLOOR=<versions>|none] -P check-tree.cmake")
endif()
if(NOT NM)
  set(NM ${TOOLS}nm)
endif()
if(NOT OBJDUMP)
  set(OBJDUMP ${TOOLS}objdump)
endif()
if(NOT DEFINED FLOOR)
  set(floor ${PLEXA_ABI_FLOOR})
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
  foreach(lib IN ITEMS CFS ddt watch KEL)
    set(file ${TREE}/lib/lib${lib}.so)
    if(NOT EXISTS ${file})
      string(APPEND failures "\nlib${lib}.so is missing from ${TREE}/lib")
      continue()
    endif()
    plexa_check_library(${file} ${CMAKE_CURRENT_LIST_DIR}/lib${lib} "^lib(c|pthread)\\.so" "${CLIB}" "")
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
