# cmake -DNM=... -DOBJDUMP=... -DLIB=libddt.so -DEXPECTED=exports.txt
#       [-DSANITIZE=address|thread] -P check_exports.cmake
#
# The library exports exactly the names in EXPECTED (one demangled name a
# line), leaves QXSys_GetSensorType_EX to the host, and needs only the C
# library at run time. Symbols that a sanitizer adds are left out.

cmake_minimum_required(VERSION 3.25)

function(symbols out)
  execute_process(COMMAND ${NM} -D -C ${ARGN} ${LIB}
    OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIB}: ${err}")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    # "<address> <type> <name>", or "<blanks> U <name>" for undefined ones
    if(line MATCHES "^[0-9a-fA-F ]+ [A-Za-z] (.+)$")
      set(name "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "@.*$" "" name "${name}")
      if(NOT name MATCHES "^(_init|_fini|_edata|_end|__bss_start|__end__|__bss_end__|_bss_end__|__bss_start__)$"
         AND NOT name MATCHES "^_*(asan|ubsan|tsan|odr_asan|sanitizer)")
        list(APPEND names "${name}")
      endif()
    endif()
  endforeach()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

symbols(defined --defined-only)
file(STRINGS "${EXPECTED}" expected)
list(SORT expected)
if(NOT defined STREQUAL expected)
  set(extra ${defined})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${defined})
  message(FATAL_ERROR "exports differ\n  not expected: ${extra}\n  missing: ${missing}")
endif()

symbols(undefined --undefined-only)
if(NOT "QXSys_GetSensorType_EX" IN_LIST undefined)
  message(FATAL_ERROR "QXSys_GetSensorType_EX should be left to the host")
endif()

if(NOT SANITIZE)
  execute_process(COMMAND ${OBJDUMP} -p ${LIB} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${text}")
  foreach(entry IN LISTS needed)
    if(NOT entry MATCHES "NEEDED +libc\\.so")
      message(FATAL_ERROR "unexpected run-time dependency: ${entry}")
    endif()
  endforeach()
endif()
list(LENGTH defined count)
message(STATUS "${count} exports as expected")
