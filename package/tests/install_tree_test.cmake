# The install tree as a firmware build reads it: pkg-config gives plain,
# absolute paths of the tree (nothing like lib/pkgconfig/../..), also for a
# prefix given with ".." and a trailing "/"; a tree moved elsewhere is found
# with --define-prefix. The bash completion and manual pages are there.
#   -DBUILD=<build tree> -DWORK=<scratch directory> -DPKG_CONFIG=<pkg-config>
cmake_minimum_required(VERSION 3.25)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "no pkg-config to read the .pc files with")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/up)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/up/../tree/
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${WORK}/tree ${WORK}/moved)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/up/../tree/
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

foreach(file IN ITEMS share/bash-completion/completions/cfgtool share/man/man1/cfgtool.1)
  if(NOT EXISTS ${WORK}/tree/${file})
    message(FATAL_ERROR "${file}: not installed")
  endif()
endforeach()

# Each case: the tree, how pkg-config is asked, the library, what it says
# after the tree's include and library directories.
set(cases
  "tree||libCFS|-lCFS -lKEL"
  "tree||libddt|-lddt"
  "tree||libwatch|-lwatch -lpthread"
  "tree||libKEL|-lKEL"
  "moved|--define-prefix|libCFS|-lCFS -lKEL")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 tree)
  list(GET case 1 how)
  list(GET case 2 library)
  list(GET case 3 libs)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${WORK}/${tree}/lib/pkgconfig
      ${PKG_CONFIG} ${how} --cflags --libs ${library}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(expected "-I${WORK}/${tree}/include -L${WORK}/${tree}/lib ${libs}")
  if(NOT flags STREQUAL expected)
    message(FATAL_ERROR "${library} (${tree} ${how}):\n  got      ${flags}\n  expected ${expected}")
  endif()
  message(STATUS "${library} (${tree} ${how}): ${flags}")
endforeach()
