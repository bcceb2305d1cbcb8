# Cross build for boards with uClibc-ng: 32-bit ARM, soft-float ARMv5T,
# Debian's cross compiler (g++-arm-linux-gnueabi) driven by the specs file of
# a uClibc-ng sysroot, such as tools/sysroots/uclibc-ng.sh builds from
# Debian's uclibc-source; programs load through its /lib/ld-uClibc.so.*.
#   cmake -S . -B build-uclibc -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-uclibcgnueabi.cmake \
#         -DPLEXA_UCLIBC_SYSROOT=<sysroot>
# No C++ library exists there: the four libraries and the four programs,
# which need none; the tests, the sandbox, the demonstration and the
# benchmarks are off.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

# The compiler checks configure projects of their own: hand them the sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLEXA_UCLIBC_SYSROOT)
if(NOT PLEXA_UCLIBC_SYSROOT OR NOT EXISTS "${PLEXA_UCLIBC_SYSROOT}/gcc.specs")
  message(FATAL_ERROR "set PLEXA_UCLIBC_SYSROOT to a uClibc-ng sysroot with its gcc.specs "
                      "(tools/sysroots/uclibc-ng.sh makes one)")
endif()

# Names the device-image archive (package/).
set(PLEXA_TARGET_NAME arm-linux-uclibcgnueabi)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_C_FLAGS_INIT "-specs=${PLEXA_UCLIBC_SYSROOT}/gcc.specs -march=armv5t -mfloat-abi=soft")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
# The compiler checks compile only: a C++ test program would need the C++
# library this target lacks.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH ${PLEXA_UCLIBC_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The sysroot's loader and C library, whatever the machine has in /lib.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm -L ${PLEXA_UCLIBC_SYSROOT}
    -E LD_LIBRARY_PATH=${PLEXA_UCLIBC_SYSROOT}/lib)

set(PLEXA_BUILD_SANDBOX OFF)
set(PLEXA_BUILD_TESTS OFF)
set(PLEXA_BUILD_BENCH OFF)
