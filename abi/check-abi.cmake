# The binary interface of one shared library, checked against its lists:
#
#   cmake -DNM=<nm> -DOBJDUMP=<objdump> -DLIB=<lib.so> -DLISTS=<abi/libX>
#         [-DNEEDED=<regex>] [-DSANITIZE=address|thread] -P check-abi.cmake
#
#   <abi/libX>.symbols    every defined dynamic symbol, demangled, one a line
#   <abi/libX>.undefined  every unversioned undefined symbol (what the library
#                         takes from the process that loads it), one a line
#
# Versioned undefined symbols must come from the C library, the C++ runtime
# or libgcc; run-time dependencies must match NEEDED; the soname must be the
# file's name. Symbols a sanitizer adds are left out, and so is the check
# of what a sanitized library takes from outside. Lines starting with "#"
# in the lists are comments.
cmake_minimum_required(VERSION 3.25)

set(failures)

function(read_list file out)
  file(STRINGS "${file}" lines)
  set(names)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^#" AND NOT line STREQUAL "")
      list(APPEND names "${line}")
    endif()
  endforeach()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Dynamic symbols of LIB as "name" or "name@VERSION", demangled.
function(dynamic_symbols out)
  execute_process(COMMAND ${NM} -D -C ${ARGN} ${LIB}
    OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIB}: ${err}")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    # "<address> <type> <name>", or "<blanks> U|w <name>"
    if(line MATCHES "^[0-9a-fA-F ]+ ([A-Za-z]) (.+)$")
      set(type "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      if(type STREQUAL "w" OR type STREQUAL "v")
        continue()  # weak references the runtime may or may not provide
      endif()
      if(name MATCHES "^_*(asan|ubsan|tsan|odr_asan|sanitizer)" OR
         name MATCHES "^(_init|_fini|_edata|_end|__bss_start|__end__|__bss_end__|_bss_end__|__bss_start__)$")
        continue()
      endif()
      list(APPEND names "${name}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)  # constructors and destructors come twice
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(compare what actual expected)
  if(NOT actual STREQUAL expected)
    set(extra ${actual})
    if(expected)
      list(REMOVE_ITEM extra ${expected})
    endif()
    set(missing ${expected})
    if(actual)
      list(REMOVE_ITEM missing ${actual})
    endif()
    string(REPLACE ";" "\n    " extra "${extra}")
    string(REPLACE ";" "\n    " missing "${missing}")
    set(failures "${failures}\n${what} differ from the list\n  not in the list:\n    ${extra}\n  in the list, not in the library:\n    ${missing}" PARENT_SCOPE)
  endif()
endfunction()

get_filename_component(libname "${LIB}" NAME)

dynamic_symbols(defined --defined-only)
read_list("${LISTS}.symbols" expected_defined)
compare("exported symbols of ${libname}" "${defined}" "${expected_defined}")

# A sanitizer's runtime takes over the C library's functions, so what a
# sanitized library takes from outside says nothing about the real one.
if(NOT SANITIZE)
  dynamic_symbols(undefined --undefined-only)
  set(unversioned)
  foreach(name IN LISTS undefined)
    if(name MATCHES "@")
      if(NOT name MATCHES "@(GLIBC|GLIBCXX|CXXABI|GCC)_")
        string(APPEND failures "\n${libname} takes ${name} from an unexpected library")
      endif()
    else()
      list(APPEND unversioned "${name}")
    endif()
  endforeach()
  read_list("${LISTS}.undefined" expected_undefined)
  compare("symbols ${libname} takes from the loading process" "${unversioned}" "${expected_undefined}")
endif()

execute_process(COMMAND ${OBJDUMP} -p ${LIB} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT text MATCHES "SONAME +${libname}\n")
  string(APPEND failures "\n${libname} does not carry the soname ${libname}")
endif()
if(NEEDED AND NOT SANITIZE)
  string(REGEX MATCHALL "NEEDED +[^\n]+" entries "${text}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "NEEDED +" "" dep "${entry}")
    if(NOT dep MATCHES "${NEEDED}")
      string(APPEND failures "\n${libname} needs ${dep} at run time")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "binary interface of ${libname} changed:${failures}")
endif()
list(LENGTH defined count)
message(STATUS "${libname}: ${count} exported symbols as listed")
