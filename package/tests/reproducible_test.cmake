# The device-image archive is reproducible: two cpack runs on one build give
# the same bytes, every entry stamped with the time of the last commit; and
# with SOURCE_DATE_EPOCH set, with that time (one run: cpack is slow).
#   -DCPACK_CONFIG=<CPackConfig.cmake> -DWORK=<scratch directory>
#   -DGIT=<git> -DSOURCE=<source tree>
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${GIT} -C ${SOURCE} log -1 --format=%ct
  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result ERROR_QUIET)
if(NOT result EQUAL 0 OR NOT commit_time MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no git history in ${SOURCE}: nothing to compare with")
endif()

# Each case: the SOURCE_DATE_EPOCH cpack runs with ("unset": none), the
# time stamp expected, and the runs made.
foreach(case IN ITEMS "unset=${commit_time}=2" "1700000000=1700000000=1")
  string(REPLACE "=" ";" case "${case}")
  list(GET case 0 epoch)
  list(GET case 1 expected_epoch)
  list(GET case 2 runs)
  set(archives)
  foreach(run RANGE 1 ${runs})
    set(dir ${WORK}/${epoch}-${run})
    file(REMOVE_RECURSE ${dir})
    if(epoch STREQUAL "unset")
      set(env --unset=SOURCE_DATE_EPOCH)
    else()
      set(env SOURCE_DATE_EPOCH=${epoch})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} cpack --config ${CPACK_CONFIG} -B ${dir}
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB archive ${dir}/*.tar.gz)
    list(APPEND archives ${archive})
    if(run LESS runs)
      # Wait for the clock's next second: a time stamp of the run would show.
      execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
    endif()
  endforeach()
  list(GET archives 0 first)
  list(GET archives -1 last)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${first} ${last} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "SOURCE_DATE_EPOCH ${epoch}: two runs made different archives")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${expected_epoch})
  string(TIMESTAMP expected "%Y-%m-%d %H:%M:%S" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC tar --full-time -tvzf ${first}
    OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" entries "${listing}")
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES " ${expected} ")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH ${epoch}: not stamped ${expected}: ${entry}")
    endif()
  endforeach()
  list(LENGTH entries count)
  message(STATUS "SOURCE_DATE_EPOCH ${epoch}: ${count} entries, all ${expected}, ${runs} run(s)")
endforeach()
