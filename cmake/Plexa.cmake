# Project-wide helpers. Flags go on targets through these functions, never on
# directories.

# No build type given: an optimised build with debug information, on every
# toolchain. A device image takes the installed files stripped:
#   cmake --install build --prefix DIR --strip
get_property(plexa_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT plexa_multi_config AND NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING
      "Build type: Debug, Release, RelWithDebInfo (the default) or MinSizeRel" FORCE)
endif()

find_package(Threads REQUIRED)

option(PLEXA_BUILD_SANDBOX
  "Build the test sandbox and the demonstration (needs a C++ library on the target)" ON)
option(PLEXA_BUILD_TESTS "Build the unit tests (needs PLEXA_BUILD_SANDBOX)" ON)
option(PLEXA_BUILD_BENCH "Build the benchmarks, never run by the tests (needs PLEXA_BUILD_SANDBOX)" ON)
if(NOT PLEXA_BUILD_SANDBOX AND (PLEXA_BUILD_TESTS OR PLEXA_BUILD_BENCH))
  message(FATAL_ERROR "the tests and the benchmarks run in the sandbox: "
                      "set PLEXA_BUILD_TESTS and PLEXA_BUILD_BENCH OFF too")
endif()
# What the compiler builds for, from a probe it compiles
# (cmake/target_probe.cpp), read back once per build tree:
#   PLEXA_TARGET_TRIPLE  the compiler's own triple (-dumpmachine)
#   PLEXA_FILE_TAG       the C library's tag of FILE, the name every C++
#                        caller on the board mangles FILE* with (abi/)
#   PLEXA_GLIBC_MACHINE  "arm" or "aarch64" on a glibc target, else empty
function(plexa_probe_target)
  if(DEFINED CACHE{PLEXA_FILE_TAG})
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/CMakeFiles/plexa_target_probe)
  # An object archive: the probe needs no C++ library to link against.
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  try_compile(compiled ${dir} SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/target_probe.cpp
    COPY_FILE ${dir}/probe.a OUTPUT_VARIABLE log)
  if(NOT compiled)
    message(FATAL_ERROR "the target probe does not compile:\n${log}")
  endif()
  file(STRINGS ${dir}/probe.a facts REGEX "plexa_probe_file_tagP|PLEXA_GLIBC_MACHINE=")
  if(NOT facts MATCHES "plexa_probe_file_tagP[0-9]+([A-Za-z_][A-Za-z0-9_]*)")
    message(FATAL_ERROR "the target probe names no FILE tag: ${facts}")
  endif()
  set(tag ${CMAKE_MATCH_1})
  string(REGEX MATCH "PLEXA_GLIBC_MACHINE=([a-z0-9]*)" _ "${facts}")
  set(machine "${CMAKE_MATCH_1}")
  execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine
    OUTPUT_VARIABLE triple OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(PLEXA_TARGET_TRIPLE ${triple} CACHE INTERNAL "the compiler's triple")
  set(PLEXA_GLIBC_MACHINE "${machine}" CACHE INTERNAL "the machine of a glibc target")
  set(PLEXA_FILE_TAG ${tag} CACHE INTERNAL "the C library's tag of FILE")
endfunction()
plexa_probe_target()
# The target's name (the device-image archive's, package/): the toolchain
# file's PLEXA_TARGET_NAME where its compiler drives another C library than
# its own, else the compiler's triple.
if(NOT PLEXA_TARGET_NAME)
  set(PLEXA_TARGET_NAME ${PLEXA_TARGET_TRIPLE})
endif()

# The glibc floor: every library and program bound to the oldest glibc of
# the target's boards (common/include/plexa/glibc_floor.h says why and how;
# abi/checks.cmake names the floors). On by default for the targets that
# have one, 32-bit ARM (GLIBC_2.4) and aarch64 (GLIBC_2.17).
include(${CMAKE_CURRENT_LIST_DIR}/../abi/checks.cmake)
plexa_glibc_floor("${PLEXA_GLIBC_MACHINE}" plexa_floor)
if(plexa_floor)
  set(plexa_floor_default ON)
else()
  set(plexa_floor_default OFF)
endif()
option(PLEXA_GLIBC_FLOOR
  "Bind to the oldest glibc of the target's boards (default: on for 32-bit ARM and aarch64 glibc)"
  ${plexa_floor_default})
if(PLEXA_GLIBC_FLOOR)
  if(NOT plexa_floor)
    message(FATAL_ERROR "PLEXA_GLIBC_FLOOR: no glibc floor is known for ${PLEXA_TARGET_TRIPLE} "
                        "(glibc on 32-bit ARM EABI or aarch64 only)")
  endif()
  list(GET plexa_floor 0 PLEXA_GLIBC_FLOOR_VERSION)
else()
  set(PLEXA_GLIBC_FLOOR_VERSION none)
endif()
message(STATUS "Target ${PLEXA_TARGET_NAME}: FILE is struct ${PLEXA_FILE_TAG}, "
               "glibc floor ${PLEXA_GLIBC_FLOOR_VERSION}")
set(PLEXA_SANITIZE "" CACHE STRING
    "Sanitizer build: empty, 'address' (ASan + UBSan), 'thread' (TSan) or 'fuzzer' (libFuzzer coverage + ASan + UBSan, clang)")
set_property(CACHE PLEXA_SANITIZE PROPERTY STRINGS "" address thread fuzzer)
option(PLEXA_FUZZ "Build the libFuzzer targets (clang, PLEXA_SANITIZE=fuzzer)" OFF)
if(PLEXA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PLEXA_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  if(NOT PLEXA_SANITIZE STREQUAL "fuzzer")
    message(FATAL_ERROR "PLEXA_FUZZ needs -DPLEXA_SANITIZE=fuzzer")
  endif()
  if(NOT PLEXA_BUILD_TESTS)
    message(FATAL_ERROR "PLEXA_FUZZ needs PLEXA_BUILD_TESTS: the targets run in the test sandbox")
  endif()
  # Builds every fuzz target; each also leaves a manifest in fuzzers/.
  add_custom_target(plexa_fuzzers)
  file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/fuzzers)
endif()

if(PLEXA_BUILD_TESTS)
  enable_testing()
  # Cross builds (and anyone who asks) compile GoogleTest from Debian's
  # sources; native builds use the prebuilt libgtest-dev.
  if(CMAKE_CROSSCOMPILING OR PLEXA_GTEST_FROM_SOURCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

# Compile options every target of ours takes: C++17, warnings as errors,
# hidden symbols unless a header says otherwise, and the sanitizer of the
# build type. What is linked has both kinds of symbol hash table (older
# loaders read only DT_HASH) and, on PLEXA_GLIBC_FLOOR builds, the calls to
# newer glibc versions sent to their replacements at the floor.
function(plexa_target_defaults target)
  target_compile_features(${target} PRIVATE cxx_std_17)
  set_target_properties(${target} PROPERTIES
    CXX_EXTENSIONS OFF
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # 64-bit file offsets on the 32-bit boards too: large directories and files
  # of the boards' flash file systems would otherwise fail with EOVERFLOW.
  target_compile_definitions(${target} PRIVATE _FILE_OFFSET_BITS=64)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY")
    target_link_options(${target} PRIVATE -Wl,--hash-style=both)
    if(PLEXA_GLIBC_FLOOR)
      get_property(wraps GLOBAL PROPERTY PLEXA_GLIBC_FLOOR_WRAPS)
      list(TRANSFORM wraps PREPEND "-Wl,--wrap=")
      target_link_options(${target} PRIVATE ${wraps})
      target_link_libraries(${target} PRIVATE plexa_glibc_floor)
    endif()
  elseif(type STREQUAL "STATIC_LIBRARY" AND PLEXA_GLIBC_FLOOR AND
         NOT target STREQUAL "plexa_glibc_floor")
    # Links after every static library whose calls it replaces.
    target_link_libraries(${target} INTERFACE plexa_glibc_floor)
  endif()
  if(PLEXA_SANITIZE STREQUAL "address")
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(PLEXA_SANITIZE STREQUAL "thread")
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  elseif(PLEXA_SANITIZE STREQUAL "fuzzer")
    # Coverage for libFuzzer on everything; only fuzz targets link its main
    # (plexa_add_fuzzer).
    target_compile_options(${target} PRIVATE
      -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  elseif(NOT PLEXA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "PLEXA_SANITIZE must be empty, 'address', 'thread' or 'fuzzer'")
  endif()
endfunction()

# Code that goes into an installed library or program uses no C++ runtime:
# no exceptions, no RTTI, no guards around function-local statics, so that
# the files need nothing but the C library (boards carry an old libstdc++
# or none). Also for the object libraries that such targets are built from.
function(plexa_runtime_free target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
endfunction()

# CMake would add the C++ library to a C link of C++ objects; the only such
# links are those below.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")

# Links an installed library or program without the C++ runtime: the C
# driver adds no libstdc++, and every symbol must be found at link time
# (-z defs) except those named after the target, which the loading process
# provides. A stray operator new, __cxa_* or unwinding reference thus fails
# the link instead of becoming a run-time dependency. Sanitizer builds keep
# their runtime's references open, so they skip -z defs.
function(plexa_runtime_free_link target)
  plexa_runtime_free(${target})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  if(PLEXA_SANITIZE STREQUAL "")
    list(TRANSFORM ARGN PREPEND "-Wl,--ignore-unresolved-symbol=" OUTPUT_VARIABLE open)
    target_link_options(${target} PRIVATE -Wl,-z,defs ${open})
  endif()
endfunction()

# Install components: "runtime" is what a device image holds (lib/*.so,
# bin/*), "devel" what a firmware build compiles against (headers,
# pkg-config files, the CMake package), "doc" the manual pages. A plain
# `cmake --install` installs all three; the device-image archive (package/)
# takes runtime only. Every installed library and program is recorded in
# the global property PLEXA_RUNTIME_FILES (as install-relative paths with
# generator expressions) for the check of that archive.

# An installed shared library: lib<name>.so with its soname, one public
# header (installed in include/), the include directory as <name>_headers
# (for programs that use the header without the library), no C++ runtime,
# and only the C library at run time. It is also the imported target
# plexa::<name> of the installed CMake package and lib/pkgconfig/lib<name>.pc.
#   plexa_add_library(<name> HEADER include/<file>.h DESCRIPTION <text>
#                     [SOURCES ...] [LIBS ...]
#                     [FROM_PROCESS <symbol>...] [HOST_LINKS <lib>...])
# LIBS are linked privately (object libraries of the library's own code);
# FROM_PROCESS names what the loading process provides (abi/lib<name>.undefined);
# HOST_LINKS what a program using the library links too: another library of
# this tree (KEL: the program gets plexa_kel_log from it) or Threads::Threads.
function(plexa_add_library name)
  cmake_parse_arguments(ARG "" "HEADER;DESCRIPTION" "SOURCES;LIBS;FROM_PROCESS;HOST_LINKS" ${ARGN})
  get_filename_component(include_dir ${ARG_HEADER} DIRECTORY)
  add_library(${name}_headers INTERFACE)
  target_include_directories(${name}_headers INTERFACE
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/${include_dir}>)
  add_library(${name} SHARED ${ARG_SOURCES})
  add_library(plexa::${name} ALIAS ${name})
  plexa_target_defaults(${name})
  plexa_runtime_free_link(${name} ${ARG_FROM_PROCESS})
  target_link_libraries(${name} PUBLIC $<BUILD_INTERFACE:${name}_headers> PRIVATE ${ARG_LIBS})
  target_sources(${name} PUBLIC FILE_SET HEADERS BASE_DIRS ${include_dir} FILES ${ARG_HEADER})
  target_link_options(${name} PRIVATE -Wl,--as-needed)
  install(TARGETS ${name} EXPORT plexaTargets
    LIBRARY DESTINATION lib COMPONENT runtime
    FILE_SET HEADERS DESTINATION include COMPONENT devel)
  set_property(GLOBAL APPEND PROPERTY PLEXA_RUNTIME_FILES "lib/$<TARGET_FILE_NAME:${name}>")
  plexa_pkg_config(${name} "${ARG_DESCRIPTION}" "${ARG_FROM_PROCESS}" "${ARG_HOST_LINKS}")
endfunction()

# lib/pkgconfig/lib<name>.pc, its prefix the install prefix as given
# (absolute, normalised, so the flags name plain paths), and the
# install-tree links of plexa::<name>: what a program using the library must
# link besides it. A tree installed elsewhere (DESTDIR) is found through
# PKG_CONFIG_SYSROOT_DIR, a moved one with pkg-config --define-prefix.
function(plexa_pkg_config name description from_process host_links)
  set(requires "")
  set(libs "-L\${libdir} -l${name}")
  set(notes "")
  foreach(link IN LISTS host_links)
    if(link STREQUAL "Threads::Threads")
      string(APPEND libs " -lpthread")
      target_link_libraries(${name} INTERFACE $<INSTALL_INTERFACE:Threads::Threads>)
    else()
      string(APPEND requires " lib${link}")
      target_link_libraries(${name} INTERFACE $<INSTALL_INTERFACE:plexa::${link}>)
    endif()
  endforeach()
  if(from_process)
    list(JOIN from_process ", " symbols)
    string(APPEND notes "# lib${name} takes ${symbols} from the program that loads it:\n")
    if(requires)
      string(STRIP "${requires}" others)
      string(APPEND notes "# the program links ${others} too (Requires), which provides it.\n")
    else()
      string(APPEND notes "# the program defines it (the header declares it).\n")
    endif()
  endif()
  if(requires)
    string(STRIP "Requires:${requires}" requires)
    string(APPEND requires "\n")
  endif()
  set(pc "${CMAKE_BINARY_DIR}/pkgconfig/lib${name}.pc")
  file(WRITE ${pc}.in
    "# lib${name}: ${description}\n"
    "${notes}"
    "prefix=@PLEXA_PC_PREFIX@\n"
    "libdir=\${prefix}/lib\n"
    "includedir=\${prefix}/include\n"
    "\n"
    "Name: lib${name}\n"
    "Description: ${description}\n"
    "Version: ${PROJECT_VERSION}\n"
    "${requires}"
    "Cflags: -I\${includedir}\n"
    "Libs: ${libs}\n")
  # The prefix is known when the tree is installed (cmake --install
  # --prefix DIR): the file is made then, and installed.
  install(CODE "set(plexa_pc \"${pc}\")" COMPONENT devel)
  install(CODE [[
    cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE PLEXA_PC_PREFIX)
    string(REGEX REPLACE "/+$" "" PLEXA_PC_PREFIX "${PLEXA_PC_PREFIX}")
    configure_file("${plexa_pc}.in" "${plexa_pc}" @ONLY)
  ]] COMPONENT devel)
  install(FILES ${pc} DESTINATION lib/pkgconfig COMPONENT devel)
endfunction()

# An installed program: no C++ runtime, installed in bin/, finding the
# libraries of its install tree (lib/ beside bin/). EXPORTS: it provides
# symbols to the libraries it loads (libddt takes QXSys_GetSensorType_EX).
# MAN: its manual page (see plexa_add_man_page).
#   plexa_add_program(<name> SOURCES ... [LIBS ...] [EXPORTS] [MAN <page>])
function(plexa_add_program name)
  cmake_parse_arguments(ARG "EXPORTS" "MAN" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  plexa_target_defaults(${name})
  plexa_runtime_free_link(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  if(ARG_EXPORTS)
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION bin COMPONENT runtime)
  set_property(GLOBAL APPEND PROPERTY PLEXA_RUNTIME_FILES "bin/$<TARGET_FILE_NAME:${name}>")
  if(ARG_MAN)
    plexa_add_man_page(${name} ${ARG_MAN})
  endif()
endfunction()

# The manual page of a program (a man(7) source such as man/<program>.1,
# relative to the current source directory), installed in
# share/man/man<section>. The test man_pages.<program> (package/) keeps it
# from drifting from the program's --help.
#   plexa_add_man_page(<program> <page>)
function(plexa_add_man_page program page)
  get_filename_component(page ${page} ABSOLUTE)
  get_filename_component(ext ${page} LAST_EXT)
  string(SUBSTRING "${ext}" 1 1 section)
  install(FILES ${page} DESTINATION share/man/man${section} COMPONENT doc)
  set_property(GLOBAL APPEND PROPERTY PLEXA_MAN_PAGES "${program}=${page}")
endfunction()

# A libFuzzer target (PLEXA_FUZZ builds). Its checked-in seed corpus lies in
# corpus/<name>/ beside the sources; DICT names a libFuzzer dictionary
# there. A ctest (label "fuzz") runs every seed once, and fuzzers/<name>.txt
# in the build tree names the program, the corpus and the dictionary, one a
# line, for tools/fuzz/run-fuzzers.sh.
#   plexa_add_fuzzer(name SOURCES ... [LIBS ...] [DICT file])
function(plexa_add_fuzzer name)
  cmake_parse_arguments(ARG "" "DICT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  plexa_target_defaults(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  add_dependencies(plexa_fuzzers ${name})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(dict "")
  if(ARG_DICT)
    set(dict ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DICT})
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers/${name}.txt
    CONTENT "$<TARGET_FILE:${name}>\n${corpus}\n${dict}\n")
  add_test(NAME ${name}.seeds COMMAND ${name} -runs=0 ${corpus})
  set_tests_properties(${name}.seeds PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# A GoogleTest program whose tests run inside the sandbox (see
# testsupport/include/plexa/sandbox.h). Every test case becomes one ctest
# test, so each runs in a fresh private root.
#   plexa_add_test(name SOURCES ... [LIBS ...] [LABELS ...])
function(plexa_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  plexa_target_defaults(${name})
  target_link_libraries(${name} PRIVATE plexa_sandbox_main ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 120
    PROPERTIES SKIP_RETURN_CODE 77 LABELS "${labels}" TIMEOUT 300)
endfunction()
