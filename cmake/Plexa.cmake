# Project-wide helpers. Flags go on targets through these functions, never on
# directories.

find_package(Threads REQUIRED)

option(PLEXA_BUILD_TESTS "Build the unit tests" ON)
option(PLEXA_BUILD_BENCH "Build the benchmarks (never run by the tests)" ON)
set(PLEXA_SANITIZE "" CACHE STRING
    "Sanitizer build: empty, 'address' (ASan + UBSan) or 'thread' (TSan)")
set_property(CACHE PLEXA_SANITIZE PROPERTY STRINGS "" address thread)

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
  elseif(NOT PLEXA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "PLEXA_SANITIZE must be empty, 'address' or 'thread'")
  endif()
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
