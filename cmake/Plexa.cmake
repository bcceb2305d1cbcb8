# Project-wide helpers. Flags go on targets through these functions, never on
# directories.

find_package(Threads REQUIRED)

option(PLEXA_BUILD_TESTS "Build the unit tests" ON)
option(PLEXA_BUILD_BENCH "Build the benchmarks (never run by the tests)" ON)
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
# build type.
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
