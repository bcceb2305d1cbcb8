/*
 * Binding to the oldest glibc the boards carry.
 *
 * A glibc board may run the first glibc of its machine's ABI: 2.4 on 32-bit
 * ARM (the EABI baseline), 2.17 on aarch64 (abi/checks.cmake names these
 * floors). The toolchain brings a newer one, and since then a few of its
 * functions have moved to newer symbol versions. A library or program that
 * names one of those versions does not load on the board: the loader
 * refuses the whole file. So a glibc build for such a target
 * (PLEXA_GLIBC_FLOOR, on by default for them, cmake/Plexa.cmake) sends the
 * calls that would bind to a newer version to small replacements that call
 * the entry points of the floor version, which every later glibc still
 * exports:
 *
 *   stat64, fstat64, lstat64  exported as functions since 2.33; before,
 *                             <sys/stat.h> called __xstat64, __fxstat64,
 *                             __lxstat64 with a structure version.
 *   clock_gettime             in libc since 2.17 (GLIBC_2.17); before, in
 *                             librt as GLIBC_2.4, which newer glibc keeps
 *                             in libc as well. So on 32-bit ARM a file that
 *                             calls it also names librt.so.1 (an empty
 *                             library since 2.34): on the old boards the
 *                             call is found there. Only the programs that
 *                             take the directory lock (plexa/dir_lock.h)
 *                             call it; no library does.
 *   __libc_start_main         the toolchain's start files call the 2.34
 *                             entry point, which runs the program's
 *                             constructors itself and so is passed no init
 *                             function; the old one runs only the init
 *                             function it is given, so the replacement
 *                             passes one that runs them (as the start files
 *                             of the old glibc did).
 *
 * Each replacement is a function __wrap_<name> in src/glibc_floor_*.c
 * (hidden, linked in from plexa_glibc_floor); the link of every library and
 * program takes --wrap=<name> for each one defined there, so their calls
 * reach it instead and the sources stay as they are. The old entry points
 * are pinned with .symver: a reference to the local name becomes a
 * reference to name@<floor>. A call that reaches a newer version again is
 * named by the install-tree check (abi/check-tree.cmake): give it a
 * __wrap_ function there, nothing else.
 *
 * This is the one place that knows the C library and the machine.
 */
#ifndef PLEXA_GLIBC_FLOOR_H
#define PLEXA_GLIBC_FLOOR_H

#include <features.h>

/* uClibc defines __GLIBC__ too. */
#if !defined(__GLIBC__) || defined(__UCLIBC__) || \
    !(defined(__aarch64__) || (defined(__arm__) && defined(__ARM_EABI__)))
#error "a glibc floor exists for 32-bit ARM EABI and aarch64 glibc only"
#endif

/* The floor's version node, "GLIBC_2.4" or "GLIBC_2.17", from the build. */
#ifndef PLEXA_GLIBC_FLOOR_VERSION
#error "PLEXA_GLIBC_FLOOR_VERSION is set by common/CMakeLists.txt"
#endif

/* References to `local` in this file go to `name` at the floor version. */
#define PLEXA_GLIBC_PIN(local, name) \
  __asm__(".symver " #local "," #name "@" PLEXA_GLIBC_FLOOR_VERSION)

/* The structure version that the old <sys/stat.h> passed to __xstat64 and
 * its companions (_STAT_VER): 3 on 32-bit ARM, the kernel's struct stat64;
 * 0 on aarch64, whose struct stat64 is its struct stat. */
#if defined(__aarch64__)
#define PLEXA_GLIBC_STAT_VERSION 0
#else
#define PLEXA_GLIBC_STAT_VERSION 3
#endif

#endif /* PLEXA_GLIBC_FLOOR_H */
