# Cross build for the camera boards: 32-bit ARM, soft-float ARMv5T baseline
# (runs on the ARM9 and the Cortex-A7 boards alike), Debian's glibc cross
# toolchain (g++-arm-linux-gnueabi). Tests run under qemu-arm. The glibc
# floor (GLIBC_2.4) follows from the target (cmake/Plexa.cmake).
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv5t -mfloat-abi=soft")
set(CMAKE_CXX_FLAGS_INIT "-march=armv5t -mfloat-abi=soft")

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The toolchain's own C library, also where the machine has Debian's
# libc6:armel: the loader searches /lib/arm-linux-gnueabi by default, which
# qemu-arm -L leaves to the machine's own when the sysroot has none, and
# would take that C library.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm -L /usr/arm-linux-gnueabi
    -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabi/lib)
