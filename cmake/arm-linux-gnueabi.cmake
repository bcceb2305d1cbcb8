# Cross build for the camera boards: 32-bit ARM, soft-float ARMv5T baseline
# (runs on the ARM9 and the Cortex-A7 boards alike), Debian's glibc cross
# toolchain (g++-arm-linux-gnueabi). Tests run under qemu-arm.
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(PLEXA_ARM_TRIPLE arm-linux-gnueabi)
# Names the device-image archive (package/).
set(PLEXA_TARGET_NAME ${PLEXA_ARM_TRIPLE})
set(CMAKE_C_COMPILER ${PLEXA_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PLEXA_ARM_TRIPLE}-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv5t -mfloat-abi=soft")
set(CMAKE_CXX_FLAGS_INIT "-march=armv5t -mfloat-abi=soft")

set(CMAKE_FIND_ROOT_PATH /usr/${PLEXA_ARM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm -L /usr/${PLEXA_ARM_TRIPLE})

# The toolchain's glibc is newer than the boards': bind to GLIBC_2.4
# (common/include/plexa/glibc_floor.h).
set(PLEXA_GLIBC_FLOOR ON)
