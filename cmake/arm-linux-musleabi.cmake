# Cross build for boards with musl instead of glibc: 32-bit ARM, soft-float
# ARMv5T, Debian's cross compiler driven by musl's specs file (packages
# g++-arm-linux-gnueabi and musl-dev:armel, after
# `dpkg --add-architecture armel`); programs load through
# /lib/ld-musl-arm.so.1.
#   cmake -S . -B build-musl -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-musleabi.cmake
# There is no C++ library for this target: it builds the four libraries and
# the four programs, which need none; the tests, the sandbox, the
# demonstration and the benchmarks are off.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(PLEXA_MUSL_DIR /usr/lib/arm-linux-musleabi)
# Names the device-image archive (package/).
set(PLEXA_TARGET_NAME arm-linux-musleabi)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_C_FLAGS_INIT "-specs=${PLEXA_MUSL_DIR}/musl-gcc.specs -march=armv5t -mfloat-abi=soft")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
# The compiler checks compile only: a C++ test program would need the C++
# library this target lacks.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH ${PLEXA_MUSL_DIR} /usr/include/arm-linux-musleabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# musl's libc.so is also its loader; qemu-arm finds it at /lib/ld-musl-arm.so.1.
# Any other library from the toolchain's directory, whatever the machine has.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm -E LD_LIBRARY_PATH=${PLEXA_MUSL_DIR})

set(PLEXA_BUILD_SANDBOX OFF)
set(PLEXA_BUILD_TESTS OFF)
set(PLEXA_BUILD_BENCH OFF)
