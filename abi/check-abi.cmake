# The binary interface of one shared library, checked against its lists
# (see plexa_check_library in checks.cmake), and whether it loads on the
# boards' runtime (plexa_check_loadable):
#
#   cmake -DNM=<nm> -DOBJDUMP=<objdump> -DLIB=<lib.so> -DLISTS=<abi/libX>
#         -DFILE_TAG=<the C library's tag of FILE> [-DNEEDED=<regex>]
#         [-DCLIB=<the C library, when unversioned>]
#         [-DFLOOR=<versions, comma-separated>] [-DSANITIZE=address|thread]
#         -P check-abi.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

set(failures)
string(REPLACE "," ";" floor "${FLOOR}")
plexa_check_library("${LIB}" "${LISTS}" "${FILE_TAG}" "${NEEDED}" "${CLIB}" "${SANITIZE}")
plexa_check_loadable("${LIB}" "${floor}")

get_filename_component(libname "${LIB}" NAME)
if(failures)
  message(NOTICE "binary interface of ${libname} changed:${failures}")
  message(FATAL_ERROR "${libname}: see above")
endif()
message(STATUS "${libname}: exported symbols as listed")
