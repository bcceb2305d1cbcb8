# Test driver of check-archive.cmake.
#   -DWORK=<scratch directory> -DEXPECT=<device-files.txt> and either
#   -DCPACK_CONFIG=<CPackConfig.cmake>: makes the build's archive with cpack
#       and checks it;
#   -DFIXTURE=header|unstripped -DLIB=<an installed library> -DSTRIP=<strip>:
#       checks an archive holding that library, stripped, with a header
#       beside it (header), or as built, with its symbol table (unstripped).
cmake_minimum_required(VERSION 3.25)
set(check ${CMAKE_CURRENT_LIST_DIR}/../check-archive.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

if(CPACK_CONFIG)
  execute_process(COMMAND cpack --config ${CPACK_CONFIG} -B ${WORK} COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB archive ${WORK}/*.tar.gz)
  set(expect ${EXPECT})
else()
  get_filename_component(name ${LIB} NAME)
  file(COPY ${LIB} DESTINATION ${WORK}/tree/usr/lib)
  if(FIXTURE STREQUAL "header")
    execute_process(COMMAND ${STRIP} ${WORK}/tree/usr/lib/${name} COMMAND_ERROR_IS_FATAL ANY)
    file(WRITE ${WORK}/tree/usr/include/kel.h "/* a header */\n")
  endif()
  file(WRITE ${WORK}/expect.txt "usr/lib/${name}\n")
  set(expect ${WORK}/expect.txt)
  set(archive ${WORK}/fixture.tar.gz)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${archive} usr
    WORKING_DIRECTORY ${WORK}/tree COMMAND_ERROR_IS_FATAL ANY)
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -DARCHIVE=${archive} -DEXPECT=${expect} -P ${check}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "check failed")
endif()
