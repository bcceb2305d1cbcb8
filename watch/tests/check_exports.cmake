# cmake -DNM=<nm> -DLIB=<libwatch.so> -P check_exports.cmake
# Fails unless the library's defined dynamic symbols are exactly these
# (AddressSanitizer's ODR markers "__odr_asan.<name>" aside).
set(expected
  Ovinta_Ambarella_version_watch
  WATCH_AddTask
  WATCH_LOG
  WATCH_NotifyTaskLive
  WATCH_RemoveTask
  szVersion_WATCH)

execute_process(COMMAND ${NM} -D --defined-only ${LIB}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed: ${err}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(found)
foreach(line IN LISTS lines)
  # "<address> <kind> <name>"
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^ ]+)$")
    set(name "${CMAKE_MATCH_1}")
    if(NOT name MATCHES "^__odr_asan")
      list(APPEND found "${name}")
    endif()
  endif()
endforeach()
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nwanted:   ${expected}")
endif()
message(STATUS "exports: ${found}")
